/*
 * Translates between the game's message structures and their JSON text, in both directions, for
 * client and server. Incoming text is checked for size, parsed into a JSON tree and read field by
 * field; the first problem throws a DecodeError, which the public decoders turn into one line of
 * error text and an empty result. Client messages go out through a JSON tree, server messages
 * through a streaming writer kept per thread. A second, tree-based encoder gives the server
 * messages too, so the two encoders and the decoder have to change together when a field does.
 * Empty text stands for the empty request or reply and never reaches the JSON code.
 */
#include "net/Protocol.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "app/Utf8.h"

using Json = nlohmann::json;

namespace {
// Thrown inside decoding with the one line that reports the problem.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The wire names of the card kinds, in CardKind's order.
constexpr std::array<const char*, 11> KIND_NAMES = {"discard", "raid",     "supply_chain", "quick_supply",
                                                    "heal",    "confuse",  "guerrilla",    "resist",
                                                    "block",   "obstacle", "headquarters"};
// As with the card kinds, the position in each of these tables is the enum's numeric value:
// encoding indexes by it, decoding casts the found index back. Reordering a table or its enum
// alone would silently change what the other side reads.
constexpr std::array<const char*, 3> HEADQUARTERS_NAMES = {"in_hand", "revealed", "destroyed"};
constexpr std::array<const char*, 3> PHASE_NAMES = {"mulligan", "play", "decided"};
constexpr std::array<const char*, 3> OPPONENT_NAMES = {"absent", "present", "away"};
// Bounds for what a server may send: far above anything a real match reaches.
constexpr std::size_t MAX_CARDS = 200;
// These bounds are applied only while decoding. The encoders do not look at them, so a message
// that goes over one is written in full and then refused as a whole by the receiver.
constexpr std::size_t MAX_LINES = 400;
constexpr std::size_t MAX_LINE_TEXT = 2000;
constexpr std::size_t MAX_STEPS = 64;
constexpr std::size_t MAX_EVENTS = 200;

// Turns a wire name back into its position. The callers cast the result straight to an enum, which
// holds up because an unknown name throws instead of returning some index past the table. The
// quoted name is cut so that a long one cannot swell the error text.
template <std::size_t N>
std::size_t index_of(const std::array<const char*, N>& names, const std::string& name, const char* what) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) return i;
    }
    throw DecodeError(std::string("未知的") + what + "“" + name.substr(0, 32) + "”");
}

// ---- reading fields, each check with its own message ----

const Json& field(const Json& object, const char* name) {
    // The result is a reference into the parsed tree, so it is valid only while the message object
    // lives; the decoders copy what they keep into the message structures.
    auto found = object.find(name);
    if (found == object.end()) throw DecodeError(std::string("缺少字段 ") + name);
    return *found;
}

// The byte count is tested first because a text never has more characters than bytes, so the
// slower count runs only when it can matter. Ten Chinese characters take 30 bytes: with a limit of
// 16 the first test holds, Utf8::length gives 10, and the text is accepted.
std::string text_field(const Json& object, const char* name, std::size_t max_length) {
    const Json& value = field(object, name);
    if (!value.is_string()) throw DecodeError(std::string("字段 ") + name + " 应为字符串");
    const auto& text = value.get_ref<const std::string&>();
    // Lengths are in characters (code points), as a person counts them, not in UTF-8 bytes.
    if (text.size() > max_length && Utf8::length(text) > max_length)
        throw DecodeError(std::string("字段 ") + name + " 过长");
    return text;
}

// Reads a whole number within low and high, both included. A number written with a fraction, such
// as 1.0, is refused because the parser stores it as floating point. `high` must not be negative,
// since it is cast to unsigned for the first comparison.
std::int64_t integer_field(const Json& object, const char* name, std::int64_t low, std::int64_t high) {
    const Json& value = field(object, name);
    if (!value.is_number_integer()) throw DecodeError(std::string("字段 ") + name + " 应为整数");
    std::int64_t number = 0;
    // The parser stores non-negative integers as unsigned 64-bit values. They are compared before
    // the cast because one above the signed range, such as 18446744073709551615, would otherwise
    // turn into -1 and be judged as that.
    if (value.is_number_unsigned()) {
        const auto unsigned_number = value.get<std::uint64_t>();
        if (unsigned_number > static_cast<std::uint64_t>(high))
            throw DecodeError(std::string("字段 ") + name + " 超出范围");
        number = static_cast<std::int64_t>(unsigned_number);
    } else {
        number = value.get<std::int64_t>();
    }
    if (number < low || number > high) throw DecodeError(std::string("字段 ") + name + " 超出范围");
    return number;
}

// The narrowing cast loses nothing, because the value has already been held between two bounds
// that are ints themselves.
int small_field(const Json& object, const char* name, int low, int high) {
    return static_cast<int>(integer_field(object, name, low, high));
}

bool bool_field(const Json& object, const char* name) {
    const Json& value = field(object, name);
    if (!value.is_boolean()) throw DecodeError(std::string("字段 ") + name + " 应为 true 或 false");
    return value.get<bool>();
}

// The size is checked before a caller walks the array, so no element of an overlong list is
// decoded. Like field(), it returns a reference into the parsed tree.
const Json& array_field(const Json& object, const char* name, std::size_t max_size) {
    const Json& value = field(object, name);
    if (!value.is_array()) throw DecodeError(std::string("字段 ") + name + " 应为数组");
    if (value.size() > max_size) throw DecodeError(std::string("字段 ") + name + " 过长");
    return value;
}

const Json& object_field(const Json& object, const char* name) {
    const Json& value = field(object, name);
    if (!value.is_object()) throw DecodeError(std::string("字段 ") + name + " 应为对象");
    return value;
}

// Refuses an object that holds a field outside `known`: a client of this version sends none.
void only_fields(const Json& object, std::initializer_list<const char*> known) {
    // Each key is compared with the whole list, so the caller must name every field it accepts,
    // "type" and the optional ones included. A new client field has to be added to the list for
    // its message as well as to the reading code.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool listed = false;
        for (const char* name : known) listed = listed || it.key() == name;
        if (!listed) throw DecodeError("未知的字段 " + it.key().substr(0, 32));
    }
}

// The size limit counts bytes and comes before parsing, so an oversized message costs no tree. The
// top level must be an object, which lets the readers after it look up fields without testing that
// again.
Json parse_object(std::string_view text, std::size_t max_size) {
    if (text.size() > max_size) throw DecodeError("消息过长");
    // The JSON reader would take a NUL byte for the end of the text and ignore what follows.
    if (text.find('\0') != std::string_view::npos) throw DecodeError("消息含有 NUL 字节");
    // The last two arguments make the parser throw on malformed text and treat comments as errors.
    // What it throws is a Json::exception, not a DecodeError, which is why the public decoders
    // catch both.
    Json value = Json::parse(text.begin(), text.end(), nullptr, true, false);
    if (!value.is_object()) throw DecodeError("消息应为 JSON 对象");
    return value;
}

// ---- cards, views, events ----

Json card_json(const MatchCard& card) {
    // at() checks the index, so a kind outside the table throws std::out_of_range instead of
    // reading past the names.
    return Json{{"kind", KIND_NAMES.at(static_cast<std::size_t>(card.kind))}, {"derived", card.derived}};
}

MatchCard card_from(const Json& value) {
    if (!value.is_object()) throw DecodeError("卡牌应为对象");
    MatchCard card;
    const Json& kind = field(value, "kind");
    if (!kind.is_string()) throw DecodeError("卡牌的 kind 应为字符串");
    card.kind = static_cast<CardKind>(index_of(KIND_NAMES, kind.get<std::string>(), "卡牌种类"));
    card.derived = bool_field(value, "derived");
    return card;
}

Json cards_json(const std::vector<MatchCard>& cards) {
    Json list = Json::array();
    for (const MatchCard& card : cards) list.push_back(card_json(card));
    return list;
}

// MAX_CARDS applies to each list by itself, not to the view as a whole. One bad card throws and
// discards the entire message; no list is kept in part.
std::vector<MatchCard> cards_from(const Json& object, const char* name) {
    std::vector<MatchCard> cards;
    for (const Json& item : array_field(object, name, MAX_CARDS)) cards.push_back(card_from(item));
    return cards;
}

Json moves_json(const std::vector<Move>& moves) {
    Json list = Json::array();
    for (const Move& move : moves) list.push_back(move.to_string());
    return list;
}

// The texts are parsed for the given seat, which the caller takes from the view they came with.
// The list of moves shares the limit for cards, so more than 200 legal moves are refused.
std::vector<Move> moves_from(const Json& object, const char* name, int seat) {
    std::vector<Move> moves;
    for (const Json& item : array_field(object, name, MAX_CARDS)) {
        if (!item.is_string()) throw DecodeError(std::string("字段 ") + name + " 应为字符串数组");
        Move move;
        if (!Move::parse(item.get<std::string>(), seat, move)) throw DecodeError("无法识别的操作");
        moves.push_back(move);
    }
    return moves;
}

// Starting from an explicit array matters for an empty list: it goes out as [], while a default
// Json value would go out as null and be refused by array_field.
Json lines_json(const std::vector<std::string>& lines) {
    Json list = Json::array();
    for (const std::string& line : lines) list.push_back(line);
    return list;
}

// The limit on a line counts bytes here, unlike in text_field, which counts characters. A value
// that is not a string and a line that is too long give the same message.
std::vector<std::string> lines_from(const Json& object, const char* name) {
    std::vector<std::string> lines;
    for (const Json& item : array_field(object, name, MAX_LINES)) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > MAX_LINE_TEXT)
            throw DecodeError(std::string("字段 ") + name + " 应为字符串数组");
        lines.push_back(item.get<std::string>());
    }
    return lines;
}

// Indices into a log of `lines` lines, each in range and greater than the one before (so there
// are never more of them than lines).
std::vector<int> printed_from(const Json& object, const char* name, std::size_t lines) {
    std::vector<int> indices;
    for (const Json& item : array_field(object, name, lines)) {
        // Testing for an unsigned number refuses negative ones as well, since the parser stores
        // those as signed. With a log of 5 lines, [0, 2, 4] passes, [5] fails here because 5 >= 5,
        // and [2, 2] fails at the order test below because 2 <= 2.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() >= lines)
            throw DecodeError(std::string("字段 ") + name + " 应为日志行的序号");
        const int index = static_cast<int>(item.get<std::uint64_t>());
        if (!indices.empty() && index <= indices.back())
            throw DecodeError(std::string("字段 ") + name + " 应按升序排列且不重复");
        indices.push_back(index);
    }
    return indices;
}

// The view without its log (the log travels apart), with the seat's legal moves.
Json view_json(const SeatView& view, const std::vector<Move>& legal) {
    // A match with no winner yet sends an explicit null. view_from requires the field to be there,
    // so leaving the key out would make the view unreadable.
    Json winner = view.winner ? Json(*view.winner) : Json(nullptr);
    Json selection = Json::array();
    for (int slot : view.mulligan_selection) selection.push_back(slot);
    return Json{
        {"seat", view.seat},
        {"names", {view.names[0], view.names[1]}},
        {"hand", cards_json(view.own_hand)},
        {"other_hand_size", view.other_hand_size},
        {"headquarters",
         {HEADQUARTERS_NAMES.at(static_cast<std::size_t>(view.headquarters[0])),
          HEADQUARTERS_NAMES.at(static_cast<std::size_t>(view.headquarters[1]))}},
        {"pending_draws", {view.pending_draws[0], view.pending_draws[1]}},
        {"deck_size", view.deck_size},
        {"played_pile", cards_json(view.played_pile)},
        {"out_of_game", cards_json(view.out_of_game)},
        {"phase", PHASE_NAMES.at(static_cast<std::size_t>(view.phase))},
        {"current_seat", view.current_seat},
        {"turn", view.turn},
        {"plays_this_turn", view.plays_this_turn},
        {"max_plays_per_turn", view.max_plays_per_turn},
        {"mulligan_done", {view.mulligan_done[0], view.mulligan_done[1]}},
        {"mulligan_selection", selection},
        {"winner", winner},
        {"drawn", view.drawn},
        {"legal", moves_json(legal)},
    };
}

// Reads a list of exactly N items, turning each into a T through `read`, which throws if the item
// is unsuitable. For a pair, array_field already refuses three items as too long, so the size test
// after it catches lists that are too short, such as a single name.
template <typename T, std::size_t N, typename Read>
std::array<T, N> pair_from(const Json& object, const char* name, Read read) {
    const Json& list = array_field(object, name, N);
    if (list.size() != N) throw DecodeError(std::string("字段 ") + name + " 应有两项");
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = read(list[i]);
    return out;
}

// The reverse of view_json. The legal moves come back through `legal` because they are not part of
// SeatView, and the view's log stays empty here since the view's JSON does not carry it; the
// snapshot branch of server_from fills it in.
SeatView view_from(const Json& value, std::vector<Move>& legal) {
    if (!value.is_object()) throw DecodeError("视图应为对象");
    SeatView view;
    // The seat is read before the rest because the legal moves at the end are parsed for it.
    view.seat = small_field(value, "seat", 0, 1);
    view.names = pair_from<std::string, 2>(value, "names", [](const Json& item) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > 64)
            throw DecodeError("字段 names 应为两个字符串");
        return item.get<std::string>();
    });
    view.own_hand = cards_from(value, "hand");
    // Of the other player's hand only the number of cards is in the view, never the cards
    // themselves.
    view.other_hand_size = static_cast<std::size_t>(integer_field(value, "other_hand_size", 0, MAX_CARDS));
    view.headquarters = pair_from<HeadquartersState, 2>(value, "headquarters", [](const Json& item) {
        if (!item.is_string()) throw DecodeError("字段 headquarters 应为字符串");
        return static_cast<HeadquartersState>(
            index_of(HEADQUARTERS_NAMES, item.get<std::string>(), "总部状态"));
    });
    view.pending_draws = pair_from<int, 2>(value, "pending_draws", [](const Json& item) {
        // The value is read as 64 bits for the range test and as an int only afterwards, so a
        // number too large for an int is refused instead of being cut down to one that fits.
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 100)
            throw DecodeError("字段 pending_draws 应为整数");
        return item.get<int>();
    });
    view.deck_size = static_cast<std::size_t>(integer_field(value, "deck_size", 0, MAX_CARDS));
    view.played_pile = cards_from(value, "played_pile");
    view.out_of_game = cards_from(value, "out_of_game");
    const Json& phase = field(value, "phase");
    if (!phase.is_string()) throw DecodeError("字段 phase 应为字符串");
    view.phase = static_cast<MatchPhase>(index_of(PHASE_NAMES, phase.get<std::string>(), "阶段"));
    view.current_seat = small_field(value, "current_seat", 0, 1);
    view.turn = small_field(value, "turn", 0, 1000000);
    view.plays_this_turn = small_field(value, "plays_this_turn", 0, 100);
    view.max_plays_per_turn = small_field(value, "max_plays_per_turn", 0, 100);
    view.mulligan_done = pair_from<bool, 2>(value, "mulligan_done", [](const Json& item) {
        if (!item.is_boolean()) throw DecodeError("字段 mulligan_done 应为布尔值");
        return item.get<bool>();
    });
    for (const Json& slot : array_field(value, "mulligan_selection", MAX_CARDS)) {
        if (!slot.is_number_integer() || slot.get<std::int64_t>() < 0 || slot.get<std::int64_t>() > 99)
            throw DecodeError("字段 mulligan_selection 应为整数数组");
        view.mulligan_selection.insert(slot.get<int>());
    }
    const Json& winner = field(value, "winner");
    // null leaves view.winner unset. Any other value goes through small_field, so only seat 0 or 1
    // gets in and a string or a boolean is refused.
    if (!winner.is_null()) view.winner = small_field(value, "winner", 0, 1);
    view.drawn = bool_field(value, "drawn");
    legal = moves_from(value, "legal", view.seat);
    return view;
}

// `seat` is the seat the message is meant for, not the one that acted; the event carries the
// latter itself. The difference decides whether a drawn card is shown.
Json event_json(const MatchEvent& event, int seat) {
    switch (event.type) {
        case MatchEvent::Type::LogLine:
            return Json{{"kind", "log"}, {"text", event.text}};
        case MatchEvent::Type::ConsoleLine:
            return Json{{"kind", "console"}, {"text", event.text}};
        case MatchEvent::Type::Played:
            return Json{{"kind", "played"},
                        {"seat", event.seat},
                        {"card", card_json(event.card)},
                        {"slot", event.slot}};
        case MatchEvent::Type::DrawQueued: {
            Json draw{{"kind", "draw"},
                      {"seat", event.seat},
                      {"slot", event.slot},
                      {"to_current_row", event.to_current_row}};
            // Only the player who draws is sent the card. When seat 1 draws, the message for seat
            // 0 has the seat, slot and row but no "card" key, so the receiver can show a draw
            // without learning what it was.
            if (event.seat == seat) draw["card"] = card_json(event.card);
            return draw;
        }
        case MatchEvent::Type::Sound:
            return Json{{"kind", "sound"}, {"name", event.text}, {"seat", event.seat}};
    }
    // Reached only when the type is none of the cases above. It still gives a log event, a kind
    // that event_from knows, so one odd event does not make the whole update unreadable.
    return Json{{"kind", "log"}, {"text", ""}};
}

// Reads what event_json writes. Fields that a kind does not carry keep the defaults of MatchEvent,
// and an unknown kind throws, so a new kind must be known to the client before a server sends it.
MatchEvent event_from(const Json& value) {
    if (!value.is_object()) throw DecodeError("事件应为对象");
    const std::string kind = text_field(value, "kind", 16);
    MatchEvent event;
    if (kind == "log" || kind == "console") {
        event.type = kind == "log" ? MatchEvent::Type::LogLine : MatchEvent::Type::ConsoleLine;
        event.text = text_field(value, "text", MAX_LINE_TEXT);
    } else if (kind == "played") {
        event.type = MatchEvent::Type::Played;
        event.seat = small_field(value, "seat", 0, 1);
        event.card = card_from(field(value, "card"));
        event.slot = small_field(value, "slot", 0, 99);
        // A played event does not carry this flag on the wire, so the decoder sets it itself. A
        // draw does carry it, and there it is read.
        event.to_current_row = true;
    } else if (kind == "draw") {
        event.type = MatchEvent::Type::DrawQueued;
        event.seat = small_field(value, "seat", 0, 1);
        event.slot = small_field(value, "slot", 0, 99);
        event.to_current_row = bool_field(value, "to_current_row");
        // The card is missing when the draw is the other player's, and the event then keeps a
        // default card. contains() has to come first, because operator[] on a const Json must not
        // be used with a key that is absent.
        if (value.contains("card")) event.card = card_from(value["card"]);
    } else if (kind == "sound") {
        event.type = MatchEvent::Type::Sound;
        event.text = text_field(value, "name", 32);
        event.seat = small_field(value, "seat", 0, 1);
    } else {
        throw DecodeError("未知的事件种类“" + kind + "”");
    }
    return event;
}

// An absent id is allowed and gives nullopt, but one that is present must be valid: null, a string
// or a negative number throws rather than counting as absent.
std::optional<std::int64_t> optional_id(const Json& object) {
    if (!object.contains("id")) return std::nullopt;
    return integer_field(object, "id", 0, Protocol::MAX_ID);
}

// Without an id the key is left out instead of being written as null, since optional_id would
// refuse a null.
void put_id(Json& object, const std::optional<std::int64_t>& id) {
    if (id) object["id"] = *id;
}

// ---- client messages ----

ClientMessage client_from(const Json& object) {
    // The type chooses the branch, and each branch first refuses unknown fields and then reads its
    // own. A message with both an extra field and a bad value is therefore reported for the extra
    // field.
    const std::string type = text_field(object, "type", 16);
    if (type == "create") {
        only_fields(object, {"type", "computer"});
        CreateRequest request;
        // "computer" is optional, and without it the request carries no computer opponent. When it
        // is there, both level and first are required, and it is checked for unknown fields
        // separately, because only_fields looks at one level only.
        if (object.contains("computer")) {
            const Json& computer = object["computer"];
            if (!computer.is_object()) throw DecodeError("computer 应为对象");
            only_fields(computer, {"level", "first"});
            const std::string level = text_field(computer, "level", 16);
            const std::optional<Difficulty> difficulty = parse_difficulty(level);
            if (!difficulty) throw DecodeError("未知的电脑难度“" + level + "”");
            const std::string first = text_field(computer, "first", 16);
            if (first != "you" && first != "computer") throw DecodeError("first 应为 you 或 computer");
            // The flag is true only for "computer". The test above has left "you" as the sole
            // other value, so false surely means that the player goes first.
            request.computer = ComputerOpponent{*difficulty, first == "computer"};
        }
        return request;
    }
    if (type == "join") {
        only_fields(object, {"type", "code"});
        return JoinRequest{text_field(object, "code", Protocol::MAX_CODE_TEXT)};
    }
    if (type == "resume") {
        only_fields(object, {"type", "code", "token"});
        return ResumeRequest{text_field(object, "code", Protocol::MAX_CODE_TEXT),
                             text_field(object, "token", Protocol::MAX_TOKEN_TEXT)};
    }
    if (type == "move") {
        only_fields(object, {"type", "id", "move"});
        MoveRequest request;
        request.id = optional_id(object);
        const std::string text = text_field(object, "move", Protocol::MAX_MOVE_TEXT);
        // Move::parse needs a seat, and a client's message does not name one, so 0 is passed. The
        // seat given here says nothing about who sent the move; that has to come from the
        // connection's own seat.
        if (!Move::parse(text, 0, request.move)) throw DecodeError("无法识别的操作“" + text + "”");
        return request;
    }
    if (type == "again") {
        only_fields(object, {"type"});
        return AgainRequest{};
    }
    throw DecodeError("未知的消息类型“" + type + "”");
}

// Builds the tree for a client message, with the same names and optional fields that client_from
// accepts. A field added here but not to the only_fields list there would make a server refuse the
// message.
Json client_json(const ClientMessage& message) {
    return std::visit(
        [](const auto& m) -> Json {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, CreateRequest>) {
                Json object{{"type", "create"}};
                if (m.computer)
                    object["computer"] = Json{{"level", difficulty_name(m.computer->level)},
                                              {"first", m.computer->computer_first ? "computer" : "you"}};
                return object;
            } else if constexpr (std::is_same_v<T, JoinRequest>) {
                return Json{{"type", "join"}, {"code", m.code}};
            } else if constexpr (std::is_same_v<T, ResumeRequest>) {
                return Json{{"type", "resume"}, {"code", m.code}, {"token", m.token}};
            } else if constexpr (std::is_same_v<T, MoveRequest>) {
                Json object{{"type", "move"}, {"move", m.move.to_string()}};
                put_id(object, m.id);
                return object;
            } else if constexpr (std::is_same_v<T, AgainRequest>) {
                return Json{{"type", "again"}};
            } else {
                // What is left is the empty request, which encode() answers before it gets here.
                return Json();
            }
        },
        message);
}

// ---- server messages ----

Json server_json(const ServerMessage& message) {
    // The tree form of a server message, used by encode_with_library. write_server writes the same
    // fields by hand, so a change to one of them belongs in the other and in server_from as well.
    return std::visit(
        [](const auto& m) -> Json {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                return Json{{"type", "welcome"},
                            {"seat", m.seat},
                            {"code", m.code},
                            {"token", m.token},
                            {"grace_s", m.grace_s}};
            } else if constexpr (std::is_same_v<T, SnapshotMessage>) {
                return Json{{"type", "snapshot"},
                            {"view", view_json(m.view, m.legal)},
                            {"log", lines_json(m.log)},
                            {"printed", m.printed},
                            {"opponent", Protocol::opponent_name(m.opponent)},
                            {"grace_left_s", m.grace_left_s}};
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                Json steps = Json::array();
                for (const UpdateStep& step : m.steps) {
                    Json events = Json::array();
                    // The events are encoded for the seat of the step's own view, which ties the
                    // hiding of drawn cards to the player whose view goes with them.
                    for (const MatchEvent& event : step.events)
                        events.push_back(event_json(event, step.view.seat));
                    steps.push_back(Json{{"events", events}, {"view", view_json(step.view, step.legal)}});
                }
                Json object{{"type", "update"}, {"steps", steps}};
                put_id(object, m.id);
                return object;
            } else if constexpr (std::is_same_v<T, RefusedMessage>) {
                Json object{{"type", "refused"}, {"reason", m.reason}};
                put_id(object, m.id);
                return object;
            } else if constexpr (std::is_same_v<T, OpponentMessage>) {
                return Json{{"type", "opponent"},
                            {"state", Protocol::opponent_name(m.state)},
                            {"grace_left_s", m.grace_left_s},
                            {"again", m.again}};
            } else if constexpr (std::is_same_v<T, ErrorMessage>) {
                return Json{{"type", "error"}, {"code", m.code}, {"message", m.message}};
            } else {
                return Json();
            }
        },
        message);
}

OpponentState opponent_from(const Json& object, const char* name) {
    const Json& value = field(object, name);
    if (!value.is_string()) throw DecodeError(std::string("字段 ") + name + " 应为字符串");
    return static_cast<OpponentState>(index_of(OPPONENT_NAMES, value.get<std::string>(), "对手状态"));
}

// Unlike client_from, this does not call only_fields, so a client ignores fields it does not know.
// A server can add a field without breaking older clients, whereas a missing required field or an
// unknown message type still throws.
ServerMessage server_from(const Json& object) {
    const std::string type = text_field(object, "type", 16);
    if (type == "welcome") {
        WelcomeMessage m;
        m.seat = small_field(object, "seat", 0, 1);
        m.code = text_field(object, "code", Protocol::MAX_CODE_TEXT);
        m.token = text_field(object, "token", Protocol::MAX_TOKEN_TEXT);
        m.grace_s = small_field(object, "grace_s", 0, 86400 * 365);
        return m;
    }
    if (type == "snapshot") {
        SnapshotMessage m;
        m.view = view_from(object_field(object, "view"), m.legal);
        m.log = lines_from(object, "log");
        // The log travels beside the view, so it is copied back into the view here. Without this a
        // decoded snapshot would hold the lines in m.log while m.view.log stayed empty.
        m.view.log.assign(m.log.begin(), m.log.end());
        // This has to follow the reading of the log, whose size is the limit for the indices. The
        // field is optional, and a snapshot without it leaves m.printed as it was built.
        if (object.contains("printed")) m.printed = printed_from(object, "printed", m.log.size());
        m.opponent = opponent_from(object, "opponent");
        m.grace_left_s = small_field(object, "grace_left_s", 0, 86400 * 365);
        return m;
    }
    if (type == "update") {
        UpdateMessage m;
        m.id = optional_id(object);
        // Each step brings its own events and the whole view after them, not a difference, so a
        // step can be shown without rebuilding it from the one before. Steps keep the order of the
        // array.
        for (const Json& step_json : array_field(object, "steps", MAX_STEPS)) {
            if (!step_json.is_object()) throw DecodeError("steps 的每一项应为对象");
            UpdateStep step;
            for (const Json& event : array_field(step_json, "events", MAX_EVENTS))
                step.events.push_back(event_from(event));
            step.view = view_from(object_field(step_json, "view"), step.legal);
            m.steps.push_back(std::move(step));
        }
        return m;
    }
    if (type == "refused") {
        RefusedMessage m;
        m.id = optional_id(object);
        m.reason = text_field(object, "reason", MAX_LINE_TEXT);
        return m;
    }
    if (type == "opponent") {
        OpponentMessage m;
        m.state = opponent_from(object, "state");
        m.grace_left_s = small_field(object, "grace_left_s", 0, 86400 * 365);
        // Optional on reading although both encoders write it, so a message without it is still
        // accepted and keeps the structure's default.
        if (object.contains("again")) m.again = bool_field(object, "again");
        return m;
    }
    if (type == "error") {
        return ErrorMessage{text_field(object, "code", 64), text_field(object, "message", MAX_LINE_TEXT)};
    }
    throw DecodeError("未知的消息类型“" + type + "”");
}

// ---- the server's messages, through a streaming JSON writer ----
//
// A server sends many more messages than it reads, each with whole views: RapidJSON's writer
// puts them straight into one buffer, without building a JSON tree first. Keys go in sorted
// order, as the JSON library's dump() writes them (encode_with_library), with no spaces and
// non-ASCII text as it is.

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The leading bits of the first byte give the length, and the rest of that byte starts the
        // code point. A stray continuation byte (10xxxxxx) matches none of the patterns and is
        // refused.
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so a sequence cut off at the end of the
        // text is refused without reading past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // smallest[length] is the lowest code point that needs that many bytes. The bytes E4 B8 AD
        // give 4, then 0x138, then 0x4E2D, which is at least 0x800 and passes. C0 80 gives 0 in
        // two bytes, below 0x80, and is refused as overlong; ED A0 80 gives 0xD800, a surrogate.
        constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A key given as a literal, without measuring it again.
template <std::size_t N>
void key(JsonWriter& w, const char (&name)[N]) {
    // N counts the literal's closing NUL, hence N - 1. The length comes from the array type alone,
    // so a character buffer only partly filled must not be passed here.
    w.Key(name, static_cast<rapidjson::SizeType>(N - 1));
}

// One of the protocol's own names (ASCII).
void name(JsonWriter& w, const char* value) {
    w.String(value);
}

// A text from the match or from this program. The writer copies UTF-8 as it is, so a text that
// is not well-formed (hardly ever) goes out with each bad byte replaced by U+FFFD.
void text(JsonWriter& w, std::string_view value) {
    if (valid_utf8(value)) {
        w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return;
    }
    const std::string replaced = Utf8::encode(Utf8::decode(value));
    w.String(replaced.data(), static_cast<rapidjson::SizeType>(replaced.size()));
}

// A card as the writer writes it, for each kind and each value of `derived`: written once, then
// put in whole, since a view holds many cards.
const std::string& card_text(const MatchCard& card) {
    using Texts = std::array<std::array<std::string, 2>, KIND_NAMES.size()>;
    // Filled on the first call and only read afterwards. C++ makes the initialization of a local
    // static thread-safe, so threads that encode at the same time share the table without a lock.
    static const Texts texts = [] {
        Texts all;
        for (std::size_t kind = 0; kind < KIND_NAMES.size(); ++kind) {
            for (int derived = 0; derived < 2; ++derived) {
                // A local buffer is needed because the first call can come while a message is half
                // written in the thread's shared one; using fresh_writer here would wipe that
                // message.
                rapidjson::StringBuffer buffer;
                JsonWriter w(buffer);
                w.StartObject();
                key(w, "derived");
                w.Bool(derived == 1);
                key(w, "kind");
                name(w, KIND_NAMES[kind]);
                w.EndObject();
                all[kind][derived] = std::string(buffer.GetString(), buffer.GetSize());
            }
        }
        return all;
    }();
    return texts.at(static_cast<std::size_t>(card.kind))[card.derived ? 1 : 0];
}

void write_card(JsonWriter& w, const MatchCard& card) {
    const std::string& fragment = card_text(card);
    // RawValue copies the fragment without checking it but still puts in the comma or colon due at
    // this place. The fragment must therefore be one complete JSON object, as card_text makes it.
    w.RawValue(fragment.data(), fragment.size(), rapidjson::kObjectType);
}

void write_cards(JsonWriter& w, const std::vector<MatchCard>& cards) {
    w.StartArray();
    for (const MatchCard& card : cards) write_card(w, card);
    w.EndArray();
}

// `write` is called once for each item and must put out exactly one JSON value each time, or the
// array would no longer have the two items that pair_from asks for.
template <typename T, typename Write>
void write_pair(JsonWriter& w, const std::array<T, 2>& pair, Write write) {
    w.StartArray();
    write(pair[0]);
    write(pair[1]);
    w.EndArray();
}

// As view_json, key by key in sorted order.
void write_view(JsonWriter& w, const SeatView& view, const std::vector<Move>& legal) {
    // The writer puts keys out in the order of the calls and does not sort them, so a new field
    // has to be inserted at its alphabetical place, for example "deck_size" between "current_seat"
    // and "drawn". Otherwise the text would differ from that of encode_with_library.
    w.StartObject();
    key(w, "current_seat");
    w.Int(view.current_seat);
    key(w, "deck_size");
    w.Uint64(view.deck_size);
    key(w, "drawn");
    w.Bool(view.drawn);
    key(w, "hand");
    write_cards(w, view.own_hand);
    key(w, "headquarters");
    write_pair(w, view.headquarters, [&](HeadquartersState state) {
        name(w, HEADQUARTERS_NAMES.at(static_cast<std::size_t>(state)));
    });
    key(w, "legal");
    w.StartArray();
    for (const Move& move : legal) text(w, move.to_string());
    w.EndArray();
    key(w, "max_plays_per_turn");
    w.Int(view.max_plays_per_turn);
    key(w, "mulligan_done");
    write_pair(w, view.mulligan_done, [&](bool done) { w.Bool(done); });
    key(w, "mulligan_selection");
    w.StartArray();
    for (int slot : view.mulligan_selection) w.Int(slot);
    w.EndArray();
    key(w, "names");
    write_pair(w, view.names, [&](const std::string& player) { text(w, player); });
    key(w, "other_hand_size");
    w.Uint64(view.other_hand_size);
    key(w, "out_of_game");
    write_cards(w, view.out_of_game);
    key(w, "pending_draws");
    write_pair(w, view.pending_draws, [&](int count) { w.Int(count); });
    key(w, "phase");
    name(w, PHASE_NAMES.at(static_cast<std::size_t>(view.phase)));
    key(w, "played_pile");
    write_cards(w, view.played_pile);
    key(w, "plays_this_turn");
    w.Int(view.plays_this_turn);
    key(w, "seat");
    w.Int(view.seat);
    key(w, "turn");
    w.Int(view.turn);
    key(w, "winner");
    // The key is already written at this point, so one of the two branches must supply a value;
    // null means that there is no winner.
    if (view.winner) {
        w.Int(*view.winner);
    } else {
        w.Null();
    }
    w.EndObject();
}

// As event_json.
void write_event(JsonWriter& w, const MatchEvent& event, int seat) {
    w.StartObject();
    switch (event.type) {
        case MatchEvent::Type::LogLine:
        case MatchEvent::Type::ConsoleLine:
            key(w, "kind");
            name(w, event.type == MatchEvent::Type::LogLine ? "log" : "console");
            key(w, "text");
            text(w, event.text);
            break;
        case MatchEvent::Type::Played:
            key(w, "card");
            write_card(w, event.card);
            key(w, "kind");
            name(w, "played");
            key(w, "seat");
            w.Int(event.seat);
            key(w, "slot");
            w.Int(event.slot);
            break;
        case MatchEvent::Type::DrawQueued:
            // The same rule as in event_json, and it has to be kept in both: the card goes only to
            // the player who drew it. "card" sorts before "kind", which is why this test comes
            // ahead of the other keys.
            if (event.seat == seat) {
                key(w, "card");
                write_card(w, event.card);
            }
            key(w, "kind");
            name(w, "draw");
            key(w, "seat");
            w.Int(event.seat);
            key(w, "slot");
            w.Int(event.slot);
            key(w, "to_current_row");
            w.Bool(event.to_current_row);
            break;
        case MatchEvent::Type::Sound:
            key(w, "kind");
            name(w, "sound");
            key(w, "name");
            text(w, event.text);
            key(w, "seat");
            w.Int(event.seat);
            break;
        default:
            key(w, "kind");
            name(w, "log");
            key(w, "text");
            name(w, "");
    }
    w.EndObject();
}

// As server_json(message).dump().
void write_server(JsonWriter& w, const ServerMessage& message) {
    // The braces are opened and closed here, around the visit, so each branch writes only its keys
    // and values. The empty reply has no branch and must be handled by the caller, as encode()
    // does.
    w.StartObject();
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                key(w, "code");
                text(w, m.code);
                key(w, "grace_s");
                w.Int(m.grace_s);
                key(w, "seat");
                w.Int(m.seat);
                key(w, "token");
                text(w, m.token);
                key(w, "type");
                name(w, "welcome");
            } else if constexpr (std::is_same_v<T, SnapshotMessage>) {
                key(w, "grace_left_s");
                w.Int(m.grace_left_s);
                key(w, "log");
                w.StartArray();
                for (const std::string& line : m.log) text(w, line);
                w.EndArray();
                key(w, "opponent");
                name(w, Protocol::opponent_name(m.opponent));
                key(w, "printed");
                w.StartArray();
                for (int index : m.printed) w.Int(index);
                w.EndArray();
                key(w, "type");
                name(w, "snapshot");
                key(w, "view");
                write_view(w, m.view, m.legal);
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                // The id is left out when there is none, as put_id does. It stands before "steps"
                // to keep the sorted order.
                if (m.id) {
                    key(w, "id");
                    w.Int64(*m.id);
                }
                key(w, "steps");
                w.StartArray();
                for (const UpdateStep& step : m.steps) {
                    w.StartObject();
                    key(w, "events");
                    w.StartArray();
                    // Passing the seat of the step's view makes write_event leave out the cards
                    // that this player may not see.
                    for (const MatchEvent& event : step.events) write_event(w, event, step.view.seat);
                    w.EndArray();
                    key(w, "view");
                    write_view(w, step.view, step.legal);
                    w.EndObject();
                }
                w.EndArray();
                key(w, "type");
                name(w, "update");
            } else if constexpr (std::is_same_v<T, RefusedMessage>) {
                if (m.id) {
                    key(w, "id");
                    w.Int64(*m.id);
                }
                key(w, "reason");
                text(w, m.reason);
                key(w, "type");
                name(w, "refused");
            } else if constexpr (std::is_same_v<T, OpponentMessage>) {
                key(w, "again");
                w.Bool(m.again);
                key(w, "grace_left_s");
                w.Int(m.grace_left_s);
                key(w, "state");
                name(w, Protocol::opponent_name(m.state));
                key(w, "type");
                name(w, "opponent");
            } else if constexpr (std::is_same_v<T, ErrorMessage>) {
                key(w, "code");
                text(w, m.code);
                key(w, "message");
                text(w, m.message);
                key(w, "type");
                name(w, "error");
            }
        },
        message);
    w.EndObject();
}

// The writer and its buffer, one per thread and kept from message to message so that their
// memory is reused; each use starts them empty.
JsonWriter& fresh_writer(rapidjson::StringBuffer*& buffer) {
    // The buffer must be declared before the writer: members are initialized in that order, and
    // the writer is built on the buffer.
    struct Output {
        rapidjson::StringBuffer buffer;
        JsonWriter writer{buffer};
    };
    thread_local Output output;
    // Clear empties the buffer but keeps its memory. Reset also drops the writer's record of open
    // objects and arrays, so a message abandoned halfway by an exception does not spoil the next
    // one. The content lasts only until the next call on the same thread, so callers copy it out
    // at once.
    output.buffer.Clear();
    output.writer.Reset(output.buffer);
    buffer = &output.buffer;
    return output.writer;
}

// One line: nlohmann's messages may hold a position and the offending text.
std::string one_line(std::string text) {
    // Decode errors quote field names and texts from the message, and an escape such as \n in the
    // JSON has become a real line break by then. Each is replaced by a space, so the error still
    // fits on one line.
    for (char& ch : text) {
        if (ch == '\n' || ch == '\r') ch = ' ';
    }
    if (text.size() > 200) text.resize(200);
    return text;
}
}  // namespace

// Gives the request, or nullopt with the reason in `error`; on success `error` is left untouched.
// Empty text is a valid request of its own, not a failure.
std::optional<ClientMessage> Protocol::decode_client(std::string_view text, std::string& error) {
    if (text.empty()) return EmptyRequest{};
    try {
        return client_from(parse_object(text, MAX_CLIENT_MESSAGE));
    } catch (const DecodeError& problem) {
        error = one_line(problem.what());
    } catch (const Json::exception&) {
        // The library's own message is replaced by a fixed one. This catch and the one before it
        // must precede std::exception, the base of both types, or their more exact reports would
        // never be used.
        error = "消息不是有效的 JSON（UTF-8）";
    } catch (const std::exception&) {
        error = "无法读取消息";
    }
    return std::nullopt;
}

// dump() in its default mode throws on a string that is not valid UTF-8, so the texts in a client
// message must be well-formed. The server's encoders replace bad bytes instead.
std::string Protocol::encode(const ClientMessage& message) {
    if (std::holds_alternative<EmptyRequest>(message)) return {};
    return client_json(message).dump();
}

// Works as decode_client does, with the size limit for server messages and the looser treatment of
// unknown fields in server_from.
std::optional<ServerMessage> Protocol::decode_server(std::string_view text, std::string& error) {
    if (text.empty()) return EmptyReply{};
    try {
        return server_from(parse_object(text, MAX_SERVER_MESSAGE));
    } catch (const DecodeError& problem) {
        error = one_line(problem.what());
    } catch (const Json::exception&) {
        error = "消息不是有效的 JSON（UTF-8）";
    } catch (const std::exception&) {
        error = "无法读取消息";
    }
    return std::nullopt;
}

// The text is built in the thread's reused buffer and returned as a copy, so the result stays
// valid when the next message is encoded.
std::string Protocol::encode(const ServerMessage& message) {
    if (std::holds_alternative<EmptyReply>(message)) return {};
    rapidjson::StringBuffer* buffer = nullptr;
    write_server(fresh_writer(buffer), message);
    return std::string(buffer->GetString(), buffer->GetSize());
}

std::string Protocol::encode_with_library(const ServerMessage& message) {
    if (std::holds_alternative<EmptyReply>(message)) return {};
    // -1 asks for compact output without line breaks, false keeps non-ASCII characters as they
    // are, and `replace` substitutes bad UTF-8 instead of throwing. These settings match what the
    // streaming writer puts out.
    return server_json(message).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives the same text that a snapshot or update holds under "view", since both go through
// write_view. It uses the thread's shared buffer, so it must not be called while another message
// is being written there.
std::string Protocol::view_text(const SeatView& view, const std::vector<Move>& legal) {
    rapidjson::StringBuffer* buffer = nullptr;
    write_view(fresh_writer(buffer), view, legal);
    return std::string(buffer->GetString(), buffer->GetSize());
}

std::vector<MatchEvent> Protocol::visible_to(const std::vector<MatchEvent>& events, int seat) {
    std::vector<MatchEvent> visible;
    visible.reserve(events.size());
    // The loop takes each event by value, so blanking a card changes the copy alone and the
    // caller's list can be filtered again for the other seat.
    for (MatchEvent event : events) {
        // No event is dropped, so the count and order stay as they were. For seat 0, a draw by
        // seat 1 keeps its slot and row but gets a default card, while seat 0's own draw is
        // unchanged. A sound loses its card and slot for both seats, as neither is written for a
        // sound.
        if ((event.type == MatchEvent::Type::DrawQueued && event.seat != seat) ||
            event.type == MatchEvent::Type::Sound) {
            event.card = MatchCard{};
            if (event.type == MatchEvent::Type::Sound) event.slot = 0;
        }
        visible.push_back(std::move(event));
    }
    return visible;
}

const char* Protocol::opponent_name(OpponentState state) {
    // A state outside the table throws std::out_of_range through at(), so no invalid pointer
    // reaches the writer.
    return OPPONENT_NAMES.at(static_cast<std::size_t>(state));
}
