#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "match/Move.h"
#include "match/SeatView.h"
#include "net/Messages.h"

// A computer player on the client side of the protocol: it reads the server's messages for one
// seat, keeps that seat's latest view and legal moves, and says which move to send when the seat
// may move (its last move answered, no draw on its way). Tests and the load tool play whole
// matches over the network with it; it sees nothing but what the server sent its seat.
class ComputerSeat {
  public:
    ComputerSeat(Difficulty difficulty, std::uint64_t seed);

    // Takes one server message's text. False, with error() set, for a message that does not decode
    // or that should not come (a refused move, an error).
    bool take(const std::string& text);
    // The next move's wire message ({"type":"move",...}) when the seat may move now, else nothing;
    // the move then counts as sent and awaiting its answer.
    std::optional<std::string> next_move();
    // True when next_move() would give a move now.
    bool may_move() const;
    // The message id of the move awaiting its answer, if any.
    std::optional<std::int64_t> awaiting() const { return awaiting_; }
    // The id of the move the last message answered, if it answered one.
    std::optional<std::int64_t> answered() const { return answered_; }

    // Takes the seat of a match by its code and token before connecting (a resume).
    void resume_as(std::string code, std::string token) {
        code_ = std::move(code);
        token_ = std::move(token);
    }
    // True once the seat has a token (from a welcome, or given to resume_as).
    bool seated() const { return !token_.empty(); }
    // The seat's number, from the welcome or from the view; -1 before either.
    int seat() const { return seat_ >= 0 ? seat_ : view_ ? view_->seat : -1; }
    const std::string& code() const { return code_; }
    const std::string& token() const { return token_; }
    // True once a view shows the match decided.
    bool finished() const { return view_ && view_->phase == MatchPhase::Decided; }
    const std::optional<SeatView>& view() const { return view_; }
    const std::string& error() const { return error_; }
    // Messages of each kind taken, for the checks of tests.
    int updates() const { return updates_; }
    int snapshots() const { return snapshots_; }
    // The last "opponent" state message's state, as sent ("present", "away", "absent").
    const std::string& opponent() const { return opponent_; }
    // Forgets a move awaiting its answer (the connection dropped before the answer came).
    void forget_awaiting() { awaiting_.reset(); }
    // The move awaiting its answer was refused without changing the match (the server could
    // not keep it): the seat may choose again from the same position.
    void take_back_move() {
        awaiting_.reset();
        legal_ = sent_from_;
    }

  private:
    std::unique_ptr<ComputerPlayer> player_;
    int seat_ = -1;
    std::string code_;
    std::string token_;
    std::optional<SeatView> view_;
    std::vector<Move> legal_;
    // The legal moves when the last move was chosen.
    std::vector<Move> sent_from_;
    std::optional<std::int64_t> awaiting_;
    std::optional<std::int64_t> answered_;
    std::int64_t next_id_ = 1;
    std::string error_;
    int updates_ = 0;
    int snapshots_ = 0;
    std::string opponent_;
};
