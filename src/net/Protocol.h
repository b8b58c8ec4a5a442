#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Messages.h"

// The network protocol's wire form: every message is one JSON object (UTF-8 text) whose "type"
// names it, or the empty text. Encodes and decodes both directions; decoding answers anything
// malformed (not JSON, not an object, a missing or unknown field, a wrong type, an over-long
// string, a number out of range) with one line saying what is wrong, and never throws.
class Protocol {
  public:
    // The WebSocket subprotocol a client must ask for; it carries the protocol's version.
    static constexpr const char* SUBPROTOCOL = "kestrava.1";
    // Size limits of one message in bytes, client -> server and server -> client.
    static constexpr std::size_t MAX_CLIENT_MESSAGE = 2048;
    static constexpr std::size_t MAX_SERVER_MESSAGE = 65536;
    // Limits of the strings in a client's message.
    static constexpr std::size_t MAX_CODE_TEXT = 16;
    static constexpr std::size_t MAX_TOKEN_TEXT = 128;
    static constexpr std::size_t MAX_MOVE_TEXT = 16;
    // A move's id is an integer from 0 to 2^53 - 1 (exact in every JSON reader).
    static constexpr std::int64_t MAX_ID = (std::int64_t{1} << 53) - 1;

    // The "code" of an error message.
    static constexpr const char* BAD_MESSAGE = "bad_message";
    static constexpr const char* UNKNOWN_CODE = "unknown_code";
    static constexpr const char* MATCH_FULL = "match_full";
    static constexpr const char* BAD_TOKEN = "bad_token";
    static constexpr const char* NOT_SEATED = "not_seated";
    static constexpr const char* ALREADY_SEATED = "already_seated";
    static constexpr const char* VERSION = "version";
    static constexpr const char* RATE = "rate";
    static constexpr const char* TOO_MANY_FAILURES = "too_many_failures";
    static constexpr const char* SERVER_FULL = "server_full";
    // A create asked for a computer opponent while the server holds as many such matches as it may.
    static constexpr const char* COMPUTER_FULL = "computer_full";
    static constexpr const char* SERVER_CLOSING = "server_closing";
    static constexpr const char* STORAGE = "storage";
    // The match is now served by another server (a shared store): reconnect and resume.
    static constexpr const char* MOVED = "moved";
    static constexpr const char* INTERNAL = "internal";

    // A client's message, or nothing and a one-line `error`.
    static std::optional<ClientMessage> decode_client(std::string_view text, std::string& error);
    static std::string encode(const ClientMessage& message);

    // A server's message, or nothing and a one-line `error` (the client side of the protocol).
    static std::optional<ServerMessage> decode_server(std::string_view text, std::string& error);
    // The wire text of a server message. A draw's card is written only in a step whose view is
    // the drawer's, and a sound never carries a card, whatever the events hold.
    static std::string encode(const ServerMessage& message);
    // The same message built through nlohmann-json's tree, what encode() is checked against: the
    // same JSON value and key order, though \u escapes may differ in the case of their hex digits.
    static std::string encode_with_library(const ServerMessage& message);

    // A view as it goes on the wire (without its log), with the seat's legal moves: two views
    // that give the same text tell the seat the same.
    static std::string view_text(const SeatView& view, const std::vector<Move>& legal);

    // The events of one step as `seat` may know them: a draw's card is cleared unless `seat`
    // draws it, and a sound keeps only its name and seat.
    static std::vector<MatchEvent> visible_to(const std::vector<MatchEvent>& events, int seat);

    // The wire names of the opponent's states: "absent", "present", "away".
    static const char* opponent_name(OpponentState state);
};
