#include "ai/RuleOfThumbPlayer.h"

#include "ai/RuleOfThumb.h"
#include "ai/SimRandom.h"

RuleOfThumbPlayer::RuleOfThumbPlayer(int noise_percent, std::uint64_t seed)
    : noise_percent_(noise_percent), seed_(seed) {}

Move RuleOfThumbPlayer::decide(const SeatView& view, const std::vector<Move>& legal,
                               const SeatMemory&) const {
    // Only plays are noisy: a random toggle in the mulligan would be undone by the next step,
    // and the same view would bring it back.
    if (noise_percent_ > 0 && view.phase == MatchPhase::Play && !legal.empty()) {
        SimRandom random(decision_seed(seed_, view));
        if (random.chance(noise_percent_, 100)) return legal[random.index(static_cast<int>(legal.size()))];
    }
    return RuleOfThumb::choose(view, legal);
}
