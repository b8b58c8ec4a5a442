#include "game/LocalTable.h"

#include "ai/ComputerPlayer.h"

void LocalTable::seat_computer(int seat, Difficulty level, std::uint64_t seed,
                               std::chrono::milliseconds pause) {
    computer_ = std::make_unique<ComputerTurn>(ComputerPlayer::create(level, seed), seat, pause);
}

// The computer moves after a visible pause once the table is idle and no draw is on its way.
std::optional<Move> LocalTable::poll(bool table_idle) {
    if (!computer_) return std::nullopt;
    const bool idle = table_idle && match_.pending_draws().empty();
    return computer_->poll(match_, idle, ComputerTurn::Clock::now());
}

std::optional<MatchCard> LocalTable::visible_top_card(int k) const {
    const int other = 1 - table_seat();
    // Seats at the table: both at a hot-seat table, only the person's against the computer.
    if (computer_ && computer_->seat() == other) return std::nullopt;
    const SeatView view = match_.view(other, false);
    if (k < 0 || k >= static_cast<int>(view.own_hand.size())) return std::nullopt;
    return view.own_hand[k];
}
