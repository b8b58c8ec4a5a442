/*
 * Folds server messages into one seat's position and lets at most one move be outstanding. take()
 * replaces the view and legal moves; next_move() hands both to the player, empties the legal moves
 * and notes the request's id. An update carrying that id ends the wait.
 */
#include "ComputerSeat.h"

#include <type_traits>
#include <variant>

#include "net/Protocol.h"

ComputerSeat::ComputerSeat(Difficulty difficulty, std::uint64_t seed)
    : player_(ComputerPlayer::create(difficulty, seed)) {}

bool ComputerSeat::take(const std::string& text) {
    // Cleared before decoding, so a message that fails to decode also leaves no earlier answer
    // behind.
    answered_.reset();
    std::string decode_error;
    const auto message = Protocol::decode_server(text, decode_error);
    if (!message) {
        error_ = "undecodable message: " + decode_error;
        return false;
    }
    bool ok = true;
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                seat_ = m.seat;
                code_ = m.code;
                token_ = m.token;
            } else if constexpr (std::is_same_v<T, SnapshotMessage>) {
                // A snapshot leaves awaiting_ set, so after a dropped connection forget_awaiting()
                // must clear it before the seat can move.
                ++snapshots_;
                view_ = m.view;
                legal_ = m.legal;
                opponent_ = Protocol::opponent_name(m.opponent);
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                ++updates_;
                // Of three steps only the third's position is kept; with none, the old one stands.
                if (!m.steps.empty()) {
                    view_ = m.steps.back().view;
                    legal_ = m.steps.back().legal;
                }
                // While 5 is awaited, an update with id 4 or no id still changes the view but not
                // the wait.
                if (m.id && awaiting_ && *m.id == *awaiting_) {
                    answered_ = m.id;
                    awaiting_.reset();
                }
            } else if constexpr (std::is_same_v<T, RefusedMessage>) {
                error_ = "move refused: " + m.reason;
                ok = false;
            } else if constexpr (std::is_same_v<T, OpponentMessage>) {
                opponent_ = Protocol::opponent_name(m.state);
            } else if constexpr (std::is_same_v<T, ErrorMessage>) {
                error_ = "error " + m.code + ": " + m.message;
                ok = false;
            }
        },
        *message);
    return ok;
}

bool ComputerSeat::may_move() const {
    // Until the other seat has joined, the server refuses every move.
    return !awaiting_ && view_ && !legal_.empty() && !finished() && opponent_ != "absent" &&
           view_->pending_draws[0] + view_->pending_draws[1] == 0;
}

std::optional<std::string> ComputerSeat::next_move() {
    if (!may_move()) return std::nullopt;
    const Move move = player_->choose(*view_, legal_);
    MoveRequest request;
    request.id = next_id_++;
    request.move = move;
    awaiting_ = request.id;
    // Kept for take_back_move(), and moved only after choose() has read it.
    sent_from_ = std::move(legal_);
    legal_.clear();
    return Protocol::encode(ClientMessage{request});
}
