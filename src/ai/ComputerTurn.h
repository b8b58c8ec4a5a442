#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "ai/ComputerPlayer.h"
#include "match/Match.h"

// Drives a computer seat in the window, frame by frame: it shows the player every view of its
// seat as the match goes (the player's memory of the match); once it is that seat's move and the
// table is idle, it starts the player on a worker thread over copies of the seat's view, that
// memory and its legal moves, and hands the move back when the worker is done and at least `pause` has passed
// since the table became idle, so a person can follow each step. The frame path never waits on it.
class ComputerTurn {
  public:
    using Clock = std::chrono::steady_clock;

    ComputerTurn(std::shared_ptr<const ComputerPlayer> player, int seat, Clock::duration pause);
    ~ComputerTurn();
    ComputerTurn(const ComputerTurn&) = delete;
    ComputerTurn& operator=(const ComputerTurn&) = delete;

    int seat() const { return seat_; }
    // Whether `match` waits on this seat's move (undecided, its turn or its mulligan).
    bool to_move(const Match& match) const;
    // Call once per frame (the memory sees the seat's view at every call). `idle`: nothing moves on the table
    // and no draw is on its way. Returns the move to apply now, at most once per started decision.
    std::optional<Move> poll(const Match& match, bool idle, Clock::time_point now);
    // True from the start of a decision until its move has been handed back.
    bool busy() const { return pending_.valid(); }

  private:
    std::shared_ptr<const ComputerPlayer> player_;
    int seat_;
    Clock::duration pause_;
    SeatMemory memory_;
    std::future<Move> pending_;
    Clock::time_point started_;
};
