// Hidden information stays hidden: at positions from whole matches played through the lobby,
// the cards a seat cannot see (the other hand, the deck order) and the generator are dealt anew
// with that seat's view unchanged, and no byte the server sends that seat changes: not its
// snapshot, not the answer to any move it may try there, not the news of its turn's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "match/HiddenCards.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"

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
