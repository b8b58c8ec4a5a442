#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "ai/SeatMemory.h"
#include "match/Move.h"
#include "match/SeatView.h"

// One decision the lobby asks of a computer seat: copies of all that seat may know (its view,
// its memory of the match's earlier views, the moves the table would accept from it) and the
// player, so that any thread may work it out while the match goes on. The answer goes back to
// the lobby with `code` and `id`, which tell it which match and which position it was for.
struct ComputerRequest {
    using Clock = std::chrono::steady_clock;

    std::uint64_t id = 0;
    std::string code;
    std::shared_ptr<const ComputerPlayer> player;
    SeatView view;
    std::vector<Move> legal;
    SeatMemory memory;
    // When it became the computer's move, and the earliest time its move is applied (the pause
    // that lets a person follow each step).
    Clock::time_point asked;
    Clock::time_point due;

    // The move: a function of the copies alone, the same on every thread.
    Move decide() const { return player->choose(view, legal, memory); }
};
