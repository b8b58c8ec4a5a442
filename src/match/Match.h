#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "match/MatchCard.h"
#include "match/MatchEvent.h"
#include "match/MatchSeed.h"
#include "match/MatchSetup.h"
#include "match/Move.h"
#include "match/PendingDraw.h"
#include "match/SeatState.h"
#include "match/SeatView.h"

class MatchRules;

// The whole state of one match and its rules, with no window, picture or sound: two seats, the
// deck, the pile of played cards, the phase, the turn, the draws on their way, the log, the
// winner, and one random generator. Moves come in as data; what happened goes out as events for
// the shell to show. A Match is a value: copy it to try moves out.
class Match {
  public:
    static constexpr int MAX_LOG_LINES = 200;
    static constexpr int MAX_PLAYS_PER_TURN = 2;

    // What apply() made of a move: accepted, or refused with the reason (and nothing changed).
    struct Outcome {
        bool accepted = false;
        std::string reason;
    };

    // A new match: the deck built and shuffled by a generator seeded with `seed`, the opening
    // lines logged (with `start_time`), the opening hands dealt; the mulligan comes first.
    Match(std::uint32_t seed, const std::string& start_time);
    // The same with a seed of one or more words (see MatchSeed).
    Match(const MatchSeed& seed, const std::string& start_time);
    // A match in the given position, its generator seeded with the setup's seed; nothing logged.
    static Match from_setup(const MatchSetup& setup);
    // The position as a setup (the generator's state aside).
    MatchSetup setup() const;

    MatchPhase phase() const { return phase_; }
    int current_seat() const { return current_; }
    int waiting_seat() const { return 1 - current_; }
    int turn() const { return turn_; }
    int plays_this_turn() const { return plays_; }
    const SeatState& seat(int index) const { return seats_.at(index); }
    const std::vector<MatchCard>& deck() const { return deck_; }
    const std::vector<MatchCard>& played_pile() const { return played_; }
    // Cards that left the game, discarded or used up as counters, oldest first.
    const std::vector<MatchCard>& out_of_game() const { return out_; }
    const std::deque<PendingDraw>& pending_draws() const { return pending_; }
    const std::set<int>& mulligan_selection() const { return selection_; }
    const std::deque<std::string>& log() const { return log_; }
    // The winning seat once a victory decided the match.
    std::optional<int> winner() const { return winner_; }
    // True once the match ended in a draw: a position in which nothing could change any more.
    bool drawn() const { return drawn_; }
    bool decided() const { return phase_ == MatchPhase::Decided; }

    // Cards on their way to `seat`'s hand.
    int pending_draws_for(int seat) const;
    // Free hand slots of `seat`, counting the cards on their way to it as already there.
    int _available_slots_for(int seat) const;
    // What `seat` may know; the log is left out unless asked for.
    SeatView view(int seat, bool with_log = true) const;

    // Every move `seat` can make now that changes the match. apply() also takes a play that the
    // rules turn down with a log line (a passive card, 总部, a play whose condition fails),
    // as the table does when such a card is clicked; those are not listed here.
    std::vector<Move> legal_moves(int seat) const;
    // Why apply() would refuse `move` now, or an empty text.
    std::string refusal(const Move& move) const;
    Outcome apply(const Move& move);

    // The first card on its way lands in its hand; false when none was on its way.
    bool land_next_draw();
    // Lands every card on its way, for play without a table.
    void land_all_draws();

    // The events since the last call, oldest first.
    std::vector<MatchEvent> take_events();
    // Stops keeping log lines and events (a copy for searching needs neither).
    void set_quiet(bool quiet);

  private:
    friend class MatchRules;
    Match() = default;
    // Builds and shuffles the deck, logs the opening lines and deals the opening hands.
    void open(const std::string& start_time);

    void log(const std::string& line);
    void console(const std::string& line);
    void event(MatchEvent event);
    std::size_t random_index(std::size_t count);

    void toggle_mulligan(int slot);
    void confirm_mulligan();
    void play(int slot);
    void end_turn();
    // `seat` loses: it stayed away past the grace period.
    void forfeit(int seat);
    void queue_draw(int seat, MatchCard card);
    MatchCard take_top_of_deck();
    // Takes the card in `slot` of `seat`'s hand out of the game, with the discard line and the
    // Quick Supply trigger.
    void discard(int seat, int slot, int discarder, bool is_cost);
    void reveal_headquarters(int seat, const std::string& line);
    void check_victory(int seat_who_lost);
    // Uses up the first card in `defender`'s hand that cancels `played`; false when none does.
    bool countered(int defender, CardKind played);
    // Whether `seat` could play a card that changes the match, were it its turn.
    bool could_play(int seat) const;
    // Ends the match as a draw when neither seat can ever change it again.
    void check_dead_position();

    std::array<SeatState, 2> seats_;
    std::vector<MatchCard> deck_;
    std::vector<MatchCard> played_;
    std::vector<MatchCard> out_;
    std::deque<PendingDraw> pending_;
    std::set<int> selection_;
    MatchPhase phase_ = MatchPhase::Mulligan;
    int current_ = 0;
    int turn_ = 0;
    int plays_ = 0;
    std::optional<int> winner_;
    bool drawn_ = false;
    bool quiet_ = false;
    std::deque<std::string> log_;
    std::vector<MatchEvent> events_;
    std::mt19937 random_;
};
