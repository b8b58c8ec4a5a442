// The computer's seat: it is polled once a frame, thinks on a worker thread while the table is
// idle on its move, and its move goes through the same path as a person's click. Each step comes
// after a visible pause (half a second in the game), so a person can follow it.
#include "game/Kestrava.h"

void Kestrava::seat_computer(int seat, Difficulty level, std::uint64_t seed,
                             std::chrono::milliseconds pause) {
    computer_ = std::make_unique<ComputerTurn>(ComputerPlayer::create(level, seed), seat, pause);
}

void Kestrava::step_computer() {
    if (!computer_) return;
    const bool idle = !is_animating() && match_.pending_draws().empty();
    if (std::optional<Move> move = computer_->poll(match_, idle, ComputerTurn::Clock::now())) submit(*move);
}

std::optional<MatchCard> Kestrava::visible_top_card(int k) const {
    const int other = 1 - table_seat();
    // Seats at the table: both at a hot-seat table, only the person's against the computer.
    if (computer_ && computer_->seat() == other) return std::nullopt;
    const SeatView view = match_.view(other, false);
    if (k < 0 || k >= static_cast<int>(view.own_hand.size())) return std::nullopt;
    return view.own_hand[k];
}
