#include "ai/SearchPlayer.h"

#include "ai/Determinizer.h"
#include "ai/RuleOfThumb.h"

SearchPlayer::SearchPlayer(int playouts, std::uint64_t seed) : seed_(seed) {
    budget_.playouts = playouts;
}

Move SearchPlayer::choose(const SeatView& view, const std::vector<Move>& legal) const {
    // The mulligan follows the rules of thumb: searching its choices buys little.
    if (view.phase != MatchPhase::Play) return RuleOfThumb::choose(view, legal);
    auto deal = [&view](SimRandom& random) { return Determinizer::sample(view, random); };
    return Search::choose(deal, legal, budget_, decision_seed(seed_, view)).move;
}
