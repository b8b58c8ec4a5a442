#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ai/ComputerTurn.h"
#include "ai/Difficulty.h"
#include "game/TableSource.h"
#include "match/Match.h"

// A match held on this computer: two people at one table, who take turns in front of it (the
// table shows the seat whose move it is), or a person against the computer (the table shows the
// person's seat; the computer's seat is polled once a frame and thinks on a worker thread).
class LocalTable : public TableSource {
  public:
    LocalTable(const MatchSeed& seed, const std::string& start_time) : match_(seed, start_time) {}

    // The computer takes `seat` at `level` (its choices seeded with `seed`); the person plays the
    // other seat.
    void seat_computer(int seat, Difficulty level, std::uint64_t seed, std::chrono::milliseconds pause);
    bool against_computer() const { return computer_ != nullptr; }
    // True while the match waits on the computer's move.
    bool computer_to_move() const { return computer_ && computer_->to_move(match_); }
    const Match& match() const { return match_; }
    // Replaces the match with one in the given position (for tests and tools).
    void load_position(const MatchSetup& setup) { match_ = Match::from_setup(setup); }

    int table_seat() const override { return computer_ ? 1 - computer_->seat() : match_.current_seat(); }
    SeatView view() const override { return match_.view(table_seat(), false); }
    std::vector<MatchEvent> take_events() override { return match_.take_events(); }
    Match::Outcome submit(const Move& move) override { return match_.apply(move); }
    void land_next_draw() override { match_.land_next_draw(); }
    std::optional<Move> poll(bool table_idle) override;
    bool other_to_move() const override { return computer_to_move(); }
    bool one_seat_at_table() const override { return computer_ != nullptr; }
    std::optional<MatchCard> visible_top_card(int k) const override;

  private:
    Match match_;
    std::unique_ptr<ComputerTurn> computer_;
};
