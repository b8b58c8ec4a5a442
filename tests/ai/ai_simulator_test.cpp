// Whole matches of the match model between computer players of every level and the random
// player, checking the match's invariants after every move: hands within the limit, no card kind
// beyond its count in the deck, each Headquarters where its state says, plays within the turn's
// two, the seat views agreeing with the match, every chosen move taken, and an end (a victory or
// a dead-position draw) before the turn cap. KESTRAVA_AI_SIM_MATCHES sets the matches per pairing
// (a short run by default; scripts/simulate.sh runs thousands).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "match/Match.h"

namespace {
constexpr int TURN_CAP = 400;

// The first broken invariant, or an empty text.
std::string broken_invariant(const Match& match) {
    std::map<CardKind, int> dealt;
    auto add = [&dealt](const std::vector<MatchCard>& cards) {
        for (const MatchCard& card : cards)
            if (!card.derived) ++dealt[card.kind];
    };
    add(match.deck());
    add(match.played_pile());
    for (const PendingDraw& draw : match.pending_draws())
        if (!draw.card.derived) ++dealt[draw.card.kind];
    for (int seat = 0; seat < 2; ++seat) {
        const SeatState& state = match.seat(seat);
        if (static_cast<int>(state.hand.size()) + match.pending_draws_for(seat) > SeatState::HAND_LIMIT)
            return "hand over the limit";
        add(state.hand);
        int headquarters = 0;
        for (const MatchCard& card : state.hand) headquarters += card.kind == CardKind::Headquarters;
        if (headquarters != (state.headquarters == HeadquartersState::InHand ? 1 : 0))
            return "Headquarters in hand does not match its state";
        if (state.headquarters == HeadquartersState::Destroyed && match.winner() != 1 - seat)
            return "a destroyed Headquarters without the other seat's victory";
        SeatView view = match.view(seat);
        if (view.own_hand != state.hand || view.other_hand_size != match.seat(1 - seat).hand.size() ||
            view.deck_size != match.deck().size())
            return "seat view differs from the match";
    }
    for (const CardKindInfo& row : CardKinds::all()) {
        const int limit = row.kind == CardKind::Headquarters ? 2 : row.deck_count;
        if (dealt[row.kind] > limit) return std::string("too many ") + row.name;
    }
    if (match.plays_this_turn() > Match::MAX_PLAYS_PER_TURN) return "more plays than a turn allows";
    if (match.decided() && match.winner().has_value() == match.drawn()) return "decided without one result";
    return {};
}

struct Totals {
    int matches = 0, victories = 0, draws = 0, capped = 0;
};

// Plays one match; fails the test at the first broken invariant.
void play(const std::string& first, const std::string& second, std::uint32_t seed, Totals& totals) {
    Match match(seed, "t");
    std::mt19937 random(seed);
    std::unique_ptr<ComputerPlayer> players[2];
    const std::string names[2] = {first, second};
    for (int seat = 0; seat < 2; ++seat)
        if (auto level = parse_difficulty(names[seat]))
            players[seat] = ComputerPlayer::create(*level, seed + seat);
    while (!match.decided() && match.turn() < TURN_CAP) {
        match.land_all_draws();
        if (match.decided()) break;
        const int seat = match.current_seat();
        const std::vector<Move> legal = match.legal_moves(seat);
        ASSERT_FALSE(legal.empty()) << "seed " << seed << ": no legal move while undecided";
        const Move move =
            players[seat] ? players[seat]->choose(match.view(seat), legal) : legal[random() % legal.size()];
        const Match::Outcome outcome = match.apply(move);
        ASSERT_TRUE(outcome.accepted) << "seed " << seed << ": " << names[seat] << " chose a refused move ("
                                      << move.to_string() << "): " << outcome.reason;
        const std::string broken = broken_invariant(match);
        ASSERT_TRUE(broken.empty()) << "seed " << seed << " turn " << match.turn() << ": " << broken;
    }
    ++totals.matches;
    if (match.winner()) ++totals.victories;
    if (match.drawn()) ++totals.draws;
    if (!match.decided()) ++totals.capped;
}

int matches_per_pairing(int fallback) {
    const char* text = std::getenv("KESTRAVA_AI_SIM_MATCHES");
    return text ? std::max(1, std::atoi(text)) : fallback;
}
}  // namespace

TEST(ComputerSimulator, EveryLevelPlaysWholeMatchesWithinTheRules) {
    struct Pairing {
        const char* first;
        const char* second;
        int matches;  // by default: the searching levels are the slow ones
    };
    const std::vector<Pairing> pairings = {
        {"easy", "random", 120}, {"random", "easy", 120}, {"easy", "easy", 60},  {"normal", "random", 24},
        {"easy", "normal", 24},  {"hard", "random", 8},   {"normal", "hard", 8}, {"hard", "hard", 6},
    };
    Totals totals;
    for (const Pairing& pairing : pairings) {
        const int matches = matches_per_pairing(pairing.matches);
        for (int n = 0; n < matches; ++n) {
            play(pairing.first, pairing.second, static_cast<std::uint32_t>(1000 + n), totals);
            if (HasFatalFailure()) return;
        }
    }
    std::printf("ai simulator: matches=%d victories=%d draws=%d undecided_at_turn_cap=%d\n", totals.matches,
                totals.victories, totals.draws, totals.capped);
    EXPECT_EQ(totals.capped, 0) << "a match between these players should always end";
}
