// Hidden information stays hidden: at positions from whole matches played through the lobby,
// the cards a seat cannot see (the other hand, the deck order) and the generator are dealt anew
// with that seat's view unchanged, and no byte the server sends that seat changes: not its
// snapshot, not the answer to any move it may try there, not the news of its turn's end. And the
// server's computer, whose seat it is to move, is asked the same and chooses the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "match/HiddenCards.h"
#include "net/DealOverride.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/Protocol.h"

using namespace net_test;

namespace {
std::array<std::deque<std::string>, 2> logs_of(const MatchHost& host) {
    return {host.seat_log(0), host.seat_log(1)};
}

// What `seat`'s connection (1 + seat) receives of `out`, in order.
std::vector<std::string> bytes_for(int seat, const std::vector<Outgoing>& out) {
    std::vector<std::string> texts;
    for (const Outgoing& message : out) {
        if (message.to == static_cast<ConnectionId>(1 + seat)) texts.push_back(message.text);
    }
    return texts;
}

// A host in `setup` with both seats connected (seat s on connection 1 + s); returns what `seat`
// heard on connecting.
std::vector<std::string> connect(MatchHost& host, int seat) {
    const auto now = Clock::time_point{} + std::chrono::hours(1);
    std::vector<Outgoing> heard = host.attach(1 - seat, 2 - seat, "token-other", now);
    const std::vector<Outgoing> own = host.attach(seat, 1 + seat, "token-own", now);
    heard.insert(heard.end(), own.begin(), own.end());
    return bytes_for(seat, heard);
}

// Every move text a client could send for `seat` in this position.
std::vector<Move> probes(int seat) {
    std::vector<Move> moves = {Move::confirm(seat), Move::end_turn(seat), Move::forfeit(seat)};
    for (int slot = 0; slot < 7; ++slot) {
        moves.push_back(Move::toggle(seat, slot));
        moves.push_back(Move::play(seat, slot));
    }
    return moves;
}
}  // namespace

TEST(Redeal, NoByteSentToASeatDependsOnWhatItCannotSee) {
    int positions = 0;
    int hidden_differed = 0;
    int compared_answers = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        Table table(options(100 + seed));
        const std::string code = table.start(1, 2);
        play(table, 1, 2, seed, 400, [&](Client&) {
            const MatchHost& live = *table.lobby.find(code);
            const MatchSetup setup = live.match().setup();
            for (int seat = 0; seat < 2; ++seat) {
                const MatchSetup changed =
                    redealt(setup, seat, static_cast<std::uint32_t>(seed * 131 + positions));
                if (changed.seats[1 - seat].hand != setup.seats[1 - seat].hand || changed.deck != setup.deck)
                    ++hidden_differed;
                MatchHost original(code, Match::from_setup(setup), logs_of(live), std::chrono::seconds(120));
                MatchHost other(code, Match::from_setup(changed), logs_of(live), std::chrono::seconds(120));
                ASSERT_EQ(connect(original, seat), connect(other, seat)) << "snapshot, seed " << seed;
                ++positions;
                // Each move the seat could try, from this position: a refusal, or for the moves
                // whose outcome the hidden cards cannot steer (the mulligan's choices, the end of
                // the turn), the whole update.
                for (const Move& probe : probes(seat)) {
                    MatchHost a(code, Match::from_setup(setup), logs_of(live), std::chrono::seconds(120));
                    MatchHost b(code, Match::from_setup(changed), logs_of(live), std::chrono::seconds(120));
                    connect(a, seat);
                    connect(b, seat);
                    const auto now = Clock::time_point{} + std::chrono::hours(1);
                    const auto heard_a = bytes_for(seat, a.move(seat, MoveRequest{5, probe}, now));
                    const auto heard_b = bytes_for(seat, b.move(seat, MoveRequest{5, probe}, now));
                    const bool refused =
                        heard_a.size() == 1 && heard_a[0].find("\"refused\"") != std::string::npos;
                    const bool blind =
                        probe.type == Move::Type::ToggleMulligan || probe.type == Move::Type::EndTurn ||
                        (probe.type == Move::Type::ConfirmMulligan && setup.mulligan_selection.empty());
                    // Only the end of the whole match in a draw may rest on the other hand.
                    const bool ended = a.match().drawn() || b.match().drawn();
                    if (refused || (blind && !ended)) {
                        EXPECT_EQ(heard_a, heard_b) << probe.to_string() << ", seed " << seed;
                        ++compared_answers;
                    }
                }
            }
        });
    }
    EXPECT_GT(positions, 50);
    EXPECT_GT(hidden_differed, positions / 2);
    EXPECT_GT(compared_answers, positions * 5);
}

namespace {
// Whether two requests hand the computer the same: its view (the log included), its legal moves
// and what its memory holds.
bool same_request(const ComputerRequest& a, const ComputerRequest& b) {
    return Protocol::view_text(a.view, a.legal) == Protocol::view_text(b.view, b.legal) &&
           a.view.log == b.view.log && a.memory.known() == b.memory.known() &&
           a.memory.hidden().size() == b.memory.hidden().size();
}
}  // namespace

TEST(Redeal, TheServersComputerDecidesTheSameWhateverItCannotSee) {
    int decisions = 0;
    int hidden_differed = 0;
    std::uint64_t seed = 0;
    for (Difficulty level : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
        for (bool computer_first : {false, true}) {
            ++seed;
            Table table(options(200 + seed));
            table.send(1, CreateRequest{ComputerOpponent{level, computer_first}});
            const std::string code = table.client(1).welcome->code;
            auto person = ComputerPlayer::create(Difficulty::Easy, seed);
            std::int64_t id = 0;
            for (int step = 0; step < 400; ++step) {
                for (const ComputerRequest& request : table.lobby.take_computer_requests()) {
                    const MatchHost& live = *table.lobby.find(code);
                    const int seat = request.view.seat;
                    const MatchSetup setup = live.match().setup();
                    const MatchSetup changed =
                        redealt(setup, seat, static_cast<std::uint32_t>(seed * 977 + step));
                    if (changed.seats[1 - seat].hand != setup.seats[1 - seat].hand ||
                        changed.deck != setup.deck)
                        ++hidden_differed;
                    // Two hosts at this position, the cards hidden from the computer dealt apart,
                    // its randomness seeded alike: asked the same, with the memory of the live
                    // match it chooses the same as the live computer did.
                    MatchHost original(code, Match::from_setup(setup), logs_of(live),
                                       std::chrono::seconds(120));
                    MatchHost other(code, Match::from_setup(changed), logs_of(live),
                                    std::chrono::seconds(120));
                    std::string error;
                    const std::uint64_t player_seed = 4242 + seed;
                    ASSERT_TRUE(original.seat_computer(seat, level, player_seed, error));
                    ASSERT_TRUE(other.seat_computer(seat, level, player_seed, error));
                    const auto now = Clock::time_point{} + std::chrono::hours(1);
                    std::optional<ComputerRequest> a =
                        original.computer_request(1, now, std::chrono::milliseconds(0));
                    std::optional<ComputerRequest> b =
                        other.computer_request(1, now, std::chrono::milliseconds(0));
                    ASSERT_TRUE(a && b);
                    EXPECT_TRUE(same_request(*a, *b)) << "seed " << seed << ", step " << step;
                    EXPECT_EQ(a->decide(), b->decide()) << "seed " << seed << ", step " << step;
                    a->memory = request.memory;
                    b->memory = request.memory;
                    EXPECT_EQ(a->decide(), b->decide()) << "with the live memory, seed " << seed;
                    ++decisions;
                    const Move move = request.decide();
                    table.now = std::max(table.now, request.due);
                    table.deliver(table.lobby.computer_moved(request.code, request.id, move, table.now));
                }
                Client& me = table.client(1);
                if (me.view->phase == MatchPhase::Decided) break;
                if (me.legal.empty()) continue;
                table.send(1, MoveRequest{++id, person->choose(*me.view, me.legal)});
            }
            EXPECT_EQ(table.client(1).view->phase, MatchPhase::Decided) << "seed " << seed;
        }
    }
    EXPECT_GT(decisions, 30);
    EXPECT_GT(hidden_differed, decisions / 2);
}

// The deal a test server is given (DealOverride): the deck's kept top stays where it was, the
// seat's view (its legal moves with it) is the same, and the other hand is dealt apart.
TEST(Redeal, AServerGivenADealKeepsTheDecksTopAndTheSeatsView) {
    int hands_apart = 0;
    for (std::uint32_t salt = 1; salt <= 20; ++salt) {
        const MatchSetup setup =
            Match(MatchSeed(std::vector<std::uint32_t>{7, salt}), "2027-01-01 00:00:00").setup();
        const DealOverride override_deal{0, salt, 24};
        const MatchSetup changed = override_deal.apply(setup);
        ASSERT_EQ(changed.deck.size(), setup.deck.size());
        ASSERT_TRUE(std::equal(setup.deck.end() - 24, setup.deck.end(), changed.deck.end() - 24)) << salt;
        const Match before = Match::from_setup(setup);
        const Match after = Match::from_setup(changed);
        EXPECT_EQ(Protocol::view_text(before.view(0, false), before.legal_moves(0)),
                  Protocol::view_text(after.view(0, false), after.legal_moves(0)))
            << salt;
        if (changed.seats[1].hand != setup.seats[1].hand) ++hands_apart;
    }
    EXPECT_GT(hands_apart, 10);
}
