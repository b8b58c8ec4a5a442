#include "MatchPlayers.h"

#include <random>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "ai/Determinizer.h"
#include "ai/RuleOfThumb.h"
#include "ai/Search.h"
#include "ai/SearchPlayer.h"

bool MatchPlayers::known(const std::string& name) {
    return name == "random" || name == "lefttoright" || name == "oracle" ||
           parse_difficulty(name).has_value();
}

Move MatchPlayers::choose(const std::string& name, const Match& match, std::uint64_t seed) {
    const int seat = match.current_seat();
    const std::vector<Move> legal = match.legal_moves(seat);
    if (auto difficulty = parse_difficulty(name)) {
        return ComputerPlayer::create(*difficulty, seed)->choose(match.view(seat), legal);
    }
    if (name == "random") {
        std::mt19937_64 random(seed);
        return legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(random)];
    }
    if (name == "lefttoright") {
        for (const Move& move : legal)
            if (move.type == Move::Type::Play) return move;
        return match.phase() == MatchPhase::Mulligan ? Move::confirm(seat) : Move::end_turn(seat);
    }
    // oracle: the hard search over the real position (with fresh dice: the cards are what it sees)
    if (match.phase() != MatchPhase::Play) return RuleOfThumb::choose(match, legal);
    Search::Budget budget;
    budget.playouts = SearchPlayer::HARD_PLAYOUTS;
    auto deal = [&match](SimRandom& random) { return Determinizer::reveal(match, random); };
    return Search::choose(deal, legal, budget, seed).move;
}
