#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/GameOutputRedirector.h"
#include "game/Kestrava.h"
#include "support/CapturedOutput.h"

// A headless match controller for tests, built the way main builds it: the asset root resolved
// first (a fixture tree, or a path where nothing exists), the match seeded, and the console tee
// installed over a captured console that tests can read.
class TestGame {
  public:
    explicit TestGame(std::optional<std::filesystem::path> asset_root = std::nullopt, unsigned seed = 1,
                      bool print_deal_line = true);
    ~TestGame();
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    Kestrava& game() { return *game_; }
    Kestrava* operator->() { return game_.get(); }
    const CapturedOutput& console() const { return console_; }
    std::vector<std::string> log() const { return {game_->log_messages.begin(), game_->log_messages.end()}; }

    // Runs frames the way the loop does (update, then draw) until no animation is left;
    // returns how many frames that took. Stops after `limit` frames.
    int run_until_idle(int limit = 10000, bool draw = false);
    // Finishes the mulligan with no card returned by either player.
    void skip_mulligan();

    // The match as the tests read it: the seat at the table (whose turn it is) and the other.
    const Match& match() const { return game_->match(); }
    int seat() const { return game_->table_seat(); }
    const SeatState& current() const { return match().seat(seat()); }
    const SeatState& waiting() const { return match().seat(1 - seat()); }
    // The match's position changed by `change` and loaded back in.
    template <typename Change>
    void edit(Change change) {
        MatchSetup setup = match().setup();
        change(setup);
        game_->load_position(setup);
    }
    // The seat at the table ends its turn, as the end-turn button does.
    Match::Outcome end_turn() { return game_->submit(Move::end_turn(seat())); }

  private:
    CapturedOutput console_;
    std::unique_ptr<Kestrava> game_;
    std::unique_ptr<GameOutputRedirector> tee_;
    OutputStream* previous_output_ = nullptr;
};
