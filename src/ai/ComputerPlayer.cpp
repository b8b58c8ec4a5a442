/*
 * Holds what the computer players share: both public choose overloads end in the subclass's
 * decide, and create pairs each difficulty with a player type and its settings. A subclass can
 * call decision_seed for randomness that repeats whenever its own seed and the view's counters
 * repeat.
 */
#include "ai/ComputerPlayer.h"

#include "ai/RuleOfThumbPlayer.h"
#include "ai/SearchPlayer.h"

Move ComputerPlayer::choose(const SeatView& view, const std::vector<Move>& legal) const {
    SeatMemory memory;
    memory.observe(view);
    return decide(view, legal, memory);
}

Move ComputerPlayer::choose(const SeatView& view, const std::vector<Move>& legal,
                            const SeatMemory& memory) const {
    return decide(view, legal, memory);
}

std::unique_ptr<ComputerPlayer> ComputerPlayer::create(Difficulty difficulty, std::uint64_t seed) {
    switch (difficulty) {
        case Difficulty::Easy:
            return std::make_unique<RuleOfThumbPlayer>(RuleOfThumbPlayer::EASY_NOISE_PERCENT, seed);
        case Difficulty::Normal:
            return std::make_unique<SearchPlayer>(SearchPlayer::normal(), seed);
        case Difficulty::Hard:
            return std::make_unique<SearchPlayer>(SearchPlayer::hard(), seed);
    }
    // Reached only by a value outside the enumerators, so a caller casting a number must expect
    // null.
    return nullptr;
}

std::uint64_t ComputerPlayer::decision_seed(std::uint64_t seed, const SeatView& view) {
    std::uint64_t mixed = seed * 0x9E3779B97F4A7C15ull;
    for (std::uint64_t part :
         {static_cast<std::uint64_t>(view.seat), static_cast<std::uint64_t>(view.turn),
          static_cast<std::uint64_t>(view.plays_this_turn), static_cast<std::uint64_t>(view.own_hand.size()),
          static_cast<std::uint64_t>(view.deck_size), view.mulligan_selection.size()}) {
        // Multiplying between parts makes their order count: seat 0 on turn 1 mixes differently
        // from seat 1 on turn 0.
        mixed = (mixed ^ part) * 0xBF58476D1CE4E5B9ull;
        mixed ^= mixed >> 31;
    }
    return mixed;
}
