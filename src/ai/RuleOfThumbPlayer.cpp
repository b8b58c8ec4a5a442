#include "ai/RuleOfThumbPlayer.h"

#include "ai/RuleOfThumb.h"

Move RuleOfThumbPlayer::choose(const SeatView& view, const std::vector<Move>& legal) const {
    return RuleOfThumb::choose(view, legal);
}
