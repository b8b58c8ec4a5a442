#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/Difficulty.h"
#include "match/LineChain.h"
#include "match/Match.h"
#include "match/MatchSeed.h"
#include "net/ComputerRequest.h"
#include "net/Lobby.h"
#include "net/Messages.h"

class MatchStore;

// One match on the server: its Match, the only authority on it; its two seats with their
// connections, token hashes, logs and grace timers; and its record file. Every message for a
// seat is built from that seat's view and the events it may know. A move is appended to the
// record (through the MatchStore, whose next batch makes it durable) before the messages
// announcing it are returned; the Lobby holds those messages until that sync. A play the rules
// turn down (a passive card, say) is told only to the seat that tried it.
class MatchHost {
  public:
    using Clock = std::chrono::steady_clock;

    // A new match `code` (game 1), its record written through `store` (null: no files). Nothing
    // and a one-line `error` when the record cannot be written.
    static std::unique_ptr<MatchHost> create(const std::string& code, const MatchSeed& seed,
                                             const std::string& start_time, MatchStore* store,
                                             const std::string& data_dir, std::chrono::seconds grace,
                                             std::string& error);
    // The match `code` rebuilt from its texts (its latest game), both seats away from `now`,
    // later writes going through `store`: the texts are read through `store` (names_of, read),
    // or taken from `texts` (by name) when given, as a claim returns them; `data_dir` only names
    // the files in errors. Nothing and a one-line `error` when the texts cannot be read.
    static std::unique_ptr<MatchHost> restore(const std::string& code, MatchStore* store,
                                              const std::string& data_dir, std::chrono::seconds grace,
                                              Clock::time_point now, std::string& error,
                                              const std::map<std::string, std::string>* texts = nullptr);
    // Whether a seat request may take over match `code`, whose seats file is `seats`: a resume
    // (`token` given) when the token is one of its seats', a join when its second seat is free.
    static bool seats_admit(const std::string& code, const std::string& seats,
                            const std::optional<std::string>& token);
    // A match already in a given position with the seats' logs so far (as plain log lines, none a
    // printed one), both seats taken; writes nothing. For tests that put a match in a chosen
    // position.
    MatchHost(std::string code, Match match, std::array<std::deque<std::string>, 2> logs,
              std::chrono::seconds grace);

    const std::string& code() const { return code_; }
    const Match& match() const { return match_; }
    int game() const { return game_; }
    bool taken(int seat) const { return seats_.at(seat).taken; }
    bool started() const { return seats_[0].taken && seats_[1].taken; }
    std::optional<ConnectionId> connection(int seat) const { return seats_.at(seat).connection; }
    const std::deque<std::string>& seat_log(int seat) const { return seats_.at(seat).log; }
    // The seat whose token this is, if any.
    std::optional<int> seat_of_token(const std::string& token) const;

    // Gives `seat` to a new player with `token`: its hash is stored (and synced) first; false
    // when it cannot be.
    bool take_seat(int seat, const std::string& token, std::string& error);
    // `connection` now plays `seat`: the welcome (carrying `token`) and a snapshot for it, and for
    // the other seat a snapshot when the match just filled, else the news that it is back.
    std::vector<Outgoing> attach(int seat, ConnectionId connection, const std::string& token,
                                 Clock::time_point now);
    // The seat's connection is gone: its grace period starts, and the other seat is told.
    std::vector<Outgoing> detach(int seat, Clock::time_point now);
    // A move sent by the player of `seat`.
    std::vector<Outgoing> move(int seat, const MoveRequest& request, Clock::time_point now);
    // The player of `seat` asks for another match; when both have, it starts with `seed`.
    std::vector<Outgoing> again(int seat, const MatchSeed& seed, const std::string& start_time,
                                Clock::time_point now);
    // A seat away past the grace period loses the match.
    std::vector<Outgoing> tick(Clock::time_point now);
    // Whether the lobby may let the match go: nobody joined and the creator is gone for good,
    // or it is over and both players have been gone for the grace period.
    bool expired(Clock::time_point now) const;
    // Removes the files of a match that never started.
    void remove_files() const;
    // True when the match's files hold every write made to them (they may be read back).
    bool files_settled() const;

    // The server's computer plays `seat` at `level`, its choices drawn from `seed`: the seat is
    // taken (and the seats file says so) and is never away. False when it cannot be written.
    bool seat_computer(int seat, Difficulty level, std::uint64_t seed, std::string& error);
    // The computer's seat, if the match has one.
    std::optional<int> computer_seat() const;
    std::optional<Difficulty> computer_level() const;
    // When the computer is to move and no decision is asked of it yet: a request numbered `id`
    // over copies of what its seat knows, whose move is due `pause` after `now`.
    std::optional<ComputerRequest> computer_request(std::uint64_t id, Clock::time_point now,
                                                    Clock::duration pause);
    // The answer to request `id`: kept until it is due. A stale answer (another position, another
    // game) is dropped; false then.
    bool computer_answered(std::uint64_t id, const Move& move);
    // Applies the computer's kept move once it is due, as a person's move is (recorded, then
    // told); `problem` gets a line should the move be refused.
    std::vector<Outgoing> computer_step(Clock::time_point now, std::string& problem);

    // The snapshot of `seat` now.
    SnapshotMessage snapshot(int seat, Clock::time_point now) const;
    std::string record_path() const;
    std::string seats_path() const;

  private:
    struct Seat {
        bool taken = false;
        std::string token_hash;
        std::optional<ConnectionId> connection;
        std::optional<Clock::time_point> away_since;
        std::deque<std::string> log;
        // Beside each line of `log`: whether a table prints it (a console line), not only logs it.
        std::deque<bool> printed;
        bool wants_again = false;
    };
    // What one accepted move sends: per seat, the update steps, or none.
    struct Applied {
        std::array<std::vector<UpdateStep>, 2> steps;
        std::array<bool, 2> tell{};
    };

    MatchHost(std::string code, MatchStore* store, std::string data_dir, std::chrono::seconds grace, int game,
              const MatchSeed& seed, const std::string& start_time);
    std::string record_name(int game) const;
    std::string seats_name() const;

    // Applies an accepted move, lands every draw, and works out each seat's steps.
    Applied apply(const Move& move);
    void keep_log(int seat, const std::vector<MatchEvent>& events);
    bool write_seat(int seat, std::string& error);
    bool read_seats(const std::string& text, std::string& error);
    // Appends a move's line to the record (in the record's version); false when it cannot be.
    bool append_move(const Move& move);
    // Puts the computer in `seat` (no write); its memory starts from the seat's view now.
    void place_computer(int seat, Difficulty level, std::uint64_t seed);
    // A computer line of the seats file after its kind word: "SEAT LEVEL SEED".
    bool read_computer_line(const std::string& rest);
    int grace_left_s(int seat, Clock::time_point now) const;
    OpponentMessage opponent_message(int seat, Clock::time_point now) const;
    std::vector<Outgoing> send_updates(Applied applied, int mover, const std::optional<std::int64_t>& id);

    // The server's computer in a seat: its player, what it remembers of its seat's views, and
    // the decision asked of it.
    struct Computer {
        int seat = 1;
        Difficulty level = Difficulty::Normal;
        std::uint64_t seed = 0;
        std::shared_ptr<const ComputerPlayer> player;
        SeatMemory memory;
        std::uint64_t asked = 0;
        Clock::time_point due;
        std::optional<Move> answer;
    };
    bool is_computer(int seat) const { return computer_ && computer_->seat == seat; }

    std::string code_;
    MatchStore* store_ = nullptr;
    std::string data_dir_;
    std::chrono::seconds grace_;
    int game_ = 1;
    Match match_;
    std::array<Seat, 2> seats_;
    std::optional<Computer> computer_;
    // The versions of the record and the seats file being appended to (a match restored from an
    // older server's files goes on in their version), and the checksums their next lines follow.
    int record_version_ = 3;
    LineChain record_chain_;
    int seats_version_ = 2;
    LineChain seats_chain_;
};
