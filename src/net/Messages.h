#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/Difficulty.h"
#include "match/MatchEvent.h"
#include "match/Move.h"
#include "match/SeatView.h"

// The messages of the network protocol as typed values: what a client may send, and what the
// server sends back. Protocol turns them into JSON text and back; docs/PROTOCOL.md describes the
// wire form of each.

// Client -> server.
// A computer opponent asked for in a create: how well it plays, and whether it moves first.
struct ComputerOpponent {
    Difficulty level = Difficulty::Normal;
    bool computer_first = false;
};
struct CreateRequest {
    // Set: the server's computer takes the other seat at once.
    std::optional<ComputerOpponent> computer;
};
struct JoinRequest {
    std::string code;
};
struct ResumeRequest {
    std::string code;
    std::string token;
};
struct MoveRequest {
    // The client's own number for the move, echoed in the answer; absent when it sent none.
    std::optional<std::int64_t> id;
    // The move as Move::to_string writes it; `move.seat` is 0 until the server knows the seat.
    Move move;
};
struct AgainRequest {};
// The empty text message: answered with an empty message (a round-trip probe).
struct EmptyRequest {};
using ClientMessage =
    std::variant<CreateRequest, JoinRequest, ResumeRequest, MoveRequest, AgainRequest, EmptyRequest>;

// Server -> client.
enum class OpponentState : unsigned char { Absent, Present, Away };

struct WelcomeMessage {
    int seat = 0;
    std::string code;
    std::string token;
    int grace_s = 0;
};
struct SnapshotMessage {
    // The seat's view; its log is the seat's own log (also in `log`).
    SeatView view;
    // The seat's own legal moves now (empty when it is not its move).
    std::vector<Move> legal;
    std::vector<std::string> log;
    OpponentState opponent = OpponentState::Absent;
    // Seconds left before an away opponent loses the match (0 unless away).
    int grace_left_s = 0;
    // The indices into `log`, ascending, of the lines a table prints as well as logs (the console
    // lines: discards, triggered effects, the end of the match).
    std::vector<int> printed;
};
// One step of an update: what happened, and the seat's view right after it.
struct UpdateStep {
    std::vector<MatchEvent> events;
    SeatView view;
    std::vector<Move> legal;
};
struct UpdateMessage {
    // Only in the copy for the seat whose move it answers.
    std::optional<std::int64_t> id;
    std::vector<UpdateStep> steps;
};
struct RefusedMessage {
    std::optional<std::int64_t> id;
    std::string reason;
};
struct OpponentMessage {
    OpponentState state = OpponentState::Absent;
    int grace_left_s = 0;
    // True when the opponent asked for another match ("again") and waits for this seat.
    bool again = false;
};
struct ErrorMessage {
    std::string code;
    std::string message;
};
// The empty text message, the answer to an empty message.
struct EmptyReply {};
using ServerMessage = std::variant<WelcomeMessage, SnapshotMessage, UpdateMessage, RefusedMessage,
                                   OpponentMessage, ErrorMessage, EmptyReply>;
