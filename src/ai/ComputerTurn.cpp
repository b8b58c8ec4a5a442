#include "ai/ComputerTurn.h"

#include <utility>
#include <vector>

ComputerTurn::ComputerTurn(std::shared_ptr<const ComputerPlayer> player, int seat, Clock::duration pause)
    : player_(std::move(player)), seat_(seat), pause_(pause) {}

ComputerTurn::~ComputerTurn() {
    // A decision still being worked out when the window closes is waited for (it takes well under
    // a second), so the worker never outlives the player it reads.
    if (pending_.valid()) pending_.wait();
}

bool ComputerTurn::to_move(const Match& match) const {
    return !match.decided() && match.current_seat() == seat_;
}

std::optional<Move> ComputerTurn::poll(const Match& match, bool idle, Clock::time_point now) {
    memory_.observe(match.view(seat_, false));
    if (!pending_.valid()) {
        if (!idle || !to_move(match)) return std::nullopt;
        started_ = now;
        pending_ = std::async(std::launch::async, [player = player_, view = match.view(seat_),
                                                   memory = memory_, legal = match.legal_moves(seat_)]() {
            return player->choose(view, legal, memory);
        });
        return std::nullopt;
    }
    if (now - started_ < pause_) return std::nullopt;
    if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return pending_.get();
}
