#include "net/Protocol.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <type_traits>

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
constexpr std::array<const char*, 3> HEADQUARTERS_NAMES = {"in_hand", "revealed", "destroyed"};
constexpr std::array<const char*, 3> PHASE_NAMES = {"mulligan", "play", "decided"};
constexpr std::array<const char*, 3> OPPONENT_NAMES = {"absent", "present", "away"};
// Bounds for what a server may send: far above anything a real match reaches.
constexpr std::size_t MAX_CARDS = 200;
constexpr std::size_t MAX_LINES = 400;
constexpr std::size_t MAX_LINE_TEXT = 2000;
constexpr std::size_t MAX_STEPS = 64;
constexpr std::size_t MAX_EVENTS = 200;

template <std::size_t N>
std::size_t index_of(const std::array<const char*, N>& names, const std::string& name, const char* what) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) return i;
    }
    throw DecodeError(std::string("未知的") + what + "“" + name.substr(0, 32) + "”");
}

// ---- reading fields, each check with its own message ----

const Json& field(const Json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end()) throw DecodeError(std::string("缺少字段 ") + name);
    return *found;
}

std::string text_field(const Json& object, const char* name, std::size_t max_length) {
    const Json& value = field(object, name);
    if (!value.is_string()) throw DecodeError(std::string("字段 ") + name + " 应为字符串");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > max_length) throw DecodeError(std::string("字段 ") + name + " 过长");
    return text;
}

std::int64_t integer_field(const Json& object, const char* name, std::int64_t low, std::int64_t high) {
    const Json& value = field(object, name);
    if (!value.is_number_integer()) throw DecodeError(std::string("字段 ") + name + " 应为整数");
    std::int64_t number = 0;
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

int small_field(const Json& object, const char* name, int low, int high) {
    return static_cast<int>(integer_field(object, name, low, high));
}

bool bool_field(const Json& object, const char* name) {
    const Json& value = field(object, name);
    if (!value.is_boolean()) throw DecodeError(std::string("字段 ") + name + " 应为 true 或 false");
    return value.get<bool>();
}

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
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool listed = false;
        for (const char* name : known) listed = listed || it.key() == name;
        if (!listed) throw DecodeError("未知的字段 " + it.key().substr(0, 32));
    }
}

Json parse_object(std::string_view text, std::size_t max_size) {
    if (text.size() > max_size) throw DecodeError("消息过长");
    // The JSON reader would take a NUL byte for the end of the text and ignore what follows.
    if (text.find('\0') != std::string_view::npos) throw DecodeError("消息含有 NUL 字节");
    Json value = Json::parse(text.begin(), text.end(), nullptr, true, false);
    if (!value.is_object()) throw DecodeError("消息应为 JSON 对象");
    return value;
}

// ---- cards, views, events ----

Json card_json(const MatchCard& card) {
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

Json lines_json(const std::vector<std::string>& lines) {
    Json list = Json::array();
    for (const std::string& line : lines) list.push_back(line);
    return list;
}

std::vector<std::string> lines_from(const Json& object, const char* name) {
    std::vector<std::string> lines;
    for (const Json& item : array_field(object, name, MAX_LINES)) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > MAX_LINE_TEXT)
            throw DecodeError(std::string("字段 ") + name + " 应为字符串数组");
        lines.push_back(item.get<std::string>());
    }
    return lines;
}

// The view without its log (the log travels apart), with the seat's legal moves.
Json view_json(const SeatView& view, const std::vector<Move>& legal) {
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

template <typename T, std::size_t N, typename Read>
std::array<T, N> pair_from(const Json& object, const char* name, Read read) {
    const Json& list = array_field(object, name, N);
    if (list.size() != N) throw DecodeError(std::string("字段 ") + name + " 应有两项");
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = read(list[i]);
    return out;
}

SeatView view_from(const Json& value, std::vector<Move>& legal) {
    if (!value.is_object()) throw DecodeError("视图应为对象");
    SeatView view;
    view.seat = small_field(value, "seat", 0, 1);
    view.names = pair_from<std::string, 2>(value, "names", [](const Json& item) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > 64)
            throw DecodeError("字段 names 应为两个字符串");
        return item.get<std::string>();
    });
    view.own_hand = cards_from(value, "hand");
    view.other_hand_size = static_cast<std::size_t>(integer_field(value, "other_hand_size", 0, MAX_CARDS));
    view.headquarters = pair_from<HeadquartersState, 2>(value, "headquarters", [](const Json& item) {
        if (!item.is_string()) throw DecodeError("字段 headquarters 应为字符串");
        return static_cast<HeadquartersState>(
            index_of(HEADQUARTERS_NAMES, item.get<std::string>(), "总部状态"));
    });
    view.pending_draws = pair_from<int, 2>(value, "pending_draws", [](const Json& item) {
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
    if (!winner.is_null()) view.winner = small_field(value, "winner", 0, 1);
    view.drawn = bool_field(value, "drawn");
    legal = moves_from(value, "legal", view.seat);
    return view;
}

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
            if (event.seat == seat) draw["card"] = card_json(event.card);
            return draw;
        }
        case MatchEvent::Type::Sound:
            return Json{{"kind", "sound"}, {"name", event.text}, {"seat", event.seat}};
    }
    return Json{{"kind", "log"}, {"text", ""}};
}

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
        event.to_current_row = true;
    } else if (kind == "draw") {
        event.type = MatchEvent::Type::DrawQueued;
        event.seat = small_field(value, "seat", 0, 1);
        event.slot = small_field(value, "slot", 0, 99);
        event.to_current_row = bool_field(value, "to_current_row");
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

std::optional<std::int64_t> optional_id(const Json& object) {
    if (!object.contains("id")) return std::nullopt;
    return integer_field(object, "id", 0, Protocol::MAX_ID);
}

void put_id(Json& object, const std::optional<std::int64_t>& id) {
    if (id) object["id"] = *id;
}

// ---- client messages ----

ClientMessage client_from(const Json& object) {
    const std::string type = text_field(object, "type", 16);
    if (type == "create") {
        only_fields(object, {"type"});
        return CreateRequest{};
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
        if (!Move::parse(text, 0, request.move)) throw DecodeError("无法识别的操作“" + text + "”");
        return request;
    }
    if (type == "again") {
        only_fields(object, {"type"});
        return AgainRequest{};
    }
    throw DecodeError("未知的消息类型“" + type + "”");
}

Json client_json(const ClientMessage& message) {
    return std::visit(
        [](const auto& m) -> Json {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, CreateRequest>) {
                return Json{{"type", "create"}};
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
                return Json();
            }
        },
        message);
}

// ---- server messages ----

Json server_json(const ServerMessage& message) {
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
                            {"opponent", Protocol::opponent_name(m.opponent)},
                            {"grace_left_s", m.grace_left_s}};
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                Json steps = Json::array();
                for (const UpdateStep& step : m.steps) {
                    Json events = Json::array();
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
        m.view.log.assign(m.log.begin(), m.log.end());
        m.opponent = opponent_from(object, "opponent");
        m.grace_left_s = small_field(object, "grace_left_s", 0, 86400 * 365);
        return m;
    }
    if (type == "update") {
        UpdateMessage m;
        m.id = optional_id(object);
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
        if (object.contains("again")) m.again = bool_field(object, "again");
        return m;
    }
    if (type == "error") {
        return ErrorMessage{text_field(object, "code", 64), text_field(object, "message", MAX_LINE_TEXT)};
    }
    throw DecodeError("未知的消息类型“" + type + "”");
}

// ---- the server's messages written straight to text ----
//
// A server sends many more messages than it reads, each with whole views: they are written
// straight into one string, as nlohmann's dump() would write them (keys in sorted order, no
// spaces, non-ASCII text as it is), without building a JSON tree first.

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
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }
    void text(std::string_view value) {
        if (!valid_utf8(value)) {
            // Rare: what the JSON library writes for it, with the bad bytes replaced.
            out_ += Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        out_ += '"';
        // Runs that need no escape go in whole.
        std::size_t run = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char ch = value[i];
            if (ch != '"' && ch != '\\' && static_cast<unsigned char>(ch) >= 0x20) continue;
            out_.append(value.data() + run, i - run);
            run = i + 1;
            switch (ch) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default: {
                    constexpr const char* HEX = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += HEX[(ch >> 4) & 0xF];
                    out_ += HEX[ch & 0xF];
                }
            }
        }
        out_.append(value.data() + run, value.size() - run);
        out_ += '"';
    }
    void number(std::int64_t value) {
        char digits[24];
        const auto [end, status] = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, end);
    }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    // `"name":`, after a comma unless it is the first field of its object.
    void key(const char* name, bool first = false) {
        if (!first) out_ += ',';
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }

  private:
    std::string& out_;
};

void write_card(Writer& w, const MatchCard& card) {
    w.raw(card.derived ? "{\"derived\":true,\"kind\":\"" : "{\"derived\":false,\"kind\":\"");
    w.raw(KIND_NAMES.at(static_cast<std::size_t>(card.kind)));
    w.raw("\"}");
}

void write_cards(Writer& w, const std::vector<MatchCard>& cards) {
    w.raw("[");
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i > 0) w.raw(",");
        write_card(w, cards[i]);
    }
    w.raw("]");
}

template <typename T, typename Write>
void write_pair(Writer& w, const std::array<T, 2>& pair, Write write) {
    w.raw("[");
    write(pair[0]);
    w.raw(",");
    write(pair[1]);
    w.raw("]");
}

// As view_json, key by key in sorted order.
void write_view(Writer& w, const SeatView& view, const std::vector<Move>& legal) {
    w.raw("{");
    w.key("current_seat", true);
    w.number(view.current_seat);
    w.key("deck_size");
    w.number(static_cast<std::int64_t>(view.deck_size));
    w.key("drawn");
    w.boolean(view.drawn);
    w.key("hand");
    write_cards(w, view.own_hand);
    w.key("headquarters");
    write_pair(w, view.headquarters, [&](HeadquartersState state) {
        w.raw("\"");
        w.raw(HEADQUARTERS_NAMES.at(static_cast<std::size_t>(state)));
        w.raw("\"");
    });
    w.key("legal");
    w.raw("[");
    for (std::size_t i = 0; i < legal.size(); ++i) {
        if (i > 0) w.raw(",");
        w.text(legal[i].to_string());
    }
    w.raw("]");
    w.key("max_plays_per_turn");
    w.number(view.max_plays_per_turn);
    w.key("mulligan_done");
    write_pair(w, view.mulligan_done, [&](bool done) { w.boolean(done); });
    w.key("mulligan_selection");
    w.raw("[");
    bool first = true;
    for (int slot : view.mulligan_selection) {
        if (!first) w.raw(",");
        first = false;
        w.number(slot);
    }
    w.raw("]");
    w.key("names");
    write_pair(w, view.names, [&](const std::string& name) { w.text(name); });
    w.key("other_hand_size");
    w.number(static_cast<std::int64_t>(view.other_hand_size));
    w.key("out_of_game");
    write_cards(w, view.out_of_game);
    w.key("pending_draws");
    write_pair(w, view.pending_draws, [&](int count) { w.number(count); });
    w.key("phase");
    w.raw("\"");
    w.raw(PHASE_NAMES.at(static_cast<std::size_t>(view.phase)));
    w.raw("\"");
    w.key("played_pile");
    write_cards(w, view.played_pile);
    w.key("plays_this_turn");
    w.number(view.plays_this_turn);
    w.key("seat");
    w.number(view.seat);
    w.key("turn");
    w.number(view.turn);
    w.key("winner");
    if (view.winner) {
        w.number(*view.winner);
    } else {
        w.raw("null");
    }
    w.raw("}");
}

// As event_json.
void write_event(Writer& w, const MatchEvent& event, int seat) {
    switch (event.type) {
        case MatchEvent::Type::LogLine:
        case MatchEvent::Type::ConsoleLine:
            w.raw(event.type == MatchEvent::Type::LogLine ? "{\"kind\":\"log\",\"text\":"
                                                          : "{\"kind\":\"console\",\"text\":");
            w.text(event.text);
            w.raw("}");
            return;
        case MatchEvent::Type::Played:
            w.raw("{\"card\":");
            write_card(w, event.card);
            w.raw(",\"kind\":\"played\",\"seat\":");
            w.number(event.seat);
            w.raw(",\"slot\":");
            w.number(event.slot);
            w.raw("}");
            return;
        case MatchEvent::Type::DrawQueued:
            w.raw("{");
            if (event.seat == seat) {
                w.raw("\"card\":");
                write_card(w, event.card);
                w.raw(",");
            }
            w.raw("\"kind\":\"draw\",\"seat\":");
            w.number(event.seat);
            w.raw(",\"slot\":");
            w.number(event.slot);
            w.raw(",\"to_current_row\":");
            w.boolean(event.to_current_row);
            w.raw("}");
            return;
        case MatchEvent::Type::Sound:
            w.raw("{\"kind\":\"sound\",\"name\":");
            w.text(event.text);
            w.raw(",\"seat\":");
            w.number(event.seat);
            w.raw("}");
            return;
    }
    w.raw("{\"kind\":\"log\",\"text\":\"\"}");
}

// As server_json(message).dump().
void write_server(Writer& w, const ServerMessage& message) {
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                w.key("code", true);
                w.text(m.code);
                w.key("grace_s");
                w.number(m.grace_s);
                w.key("seat");
                w.number(m.seat);
                w.key("token");
                w.text(m.token);
                w.raw(",\"type\":\"welcome\"");
            } else if constexpr (std::is_same_v<T, SnapshotMessage>) {
                w.key("grace_left_s", true);
                w.number(m.grace_left_s);
                w.key("log");
                w.raw("[");
                for (std::size_t i = 0; i < m.log.size(); ++i) {
                    if (i > 0) w.raw(",");
                    w.text(m.log[i]);
                }
                w.raw("]");
                w.key("opponent");
                w.text(Protocol::opponent_name(m.opponent));
                w.raw(",\"type\":\"snapshot\"");
                w.key("view");
                write_view(w, m.view, m.legal);
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                bool first = true;
                if (m.id) {
                    w.key("id", true);
                    w.number(*m.id);
                    first = false;
                }
                w.key("steps", first);
                w.raw("[");
                for (std::size_t i = 0; i < m.steps.size(); ++i) {
                    const UpdateStep& step = m.steps[i];
                    if (i > 0) w.raw(",");
                    w.raw("{\"events\":[");
                    for (std::size_t e = 0; e < step.events.size(); ++e) {
                        if (e > 0) w.raw(",");
                        write_event(w, step.events[e], step.view.seat);
                    }
                    w.raw("],\"view\":");
                    write_view(w, step.view, step.legal);
                    w.raw("}");
                }
                w.raw("]");
                w.raw(",\"type\":\"update\"");
            } else if constexpr (std::is_same_v<T, RefusedMessage>) {
                bool first = true;
                if (m.id) {
                    w.key("id", true);
                    w.number(*m.id);
                    first = false;
                }
                w.key("reason", first);
                w.text(m.reason);
                w.raw(",\"type\":\"refused\"");
            } else if constexpr (std::is_same_v<T, OpponentMessage>) {
                w.key("again", true);
                w.boolean(m.again);
                w.key("grace_left_s");
                w.number(m.grace_left_s);
                w.key("state");
                w.text(Protocol::opponent_name(m.state));
                w.raw(",\"type\":\"opponent\"");
            } else if constexpr (std::is_same_v<T, ErrorMessage>) {
                w.key("code", true);
                w.text(m.code);
                w.key("message");
                w.text(m.message);
                w.raw(",\"type\":\"error\"");
            }
        },
        message);
}

// One line: nlohmann's messages may hold a position and the offending text.
std::string one_line(std::string text) {
    for (char& ch : text) {
        if (ch == '\n' || ch == '\r') ch = ' ';
    }
    if (text.size() > 200) text.resize(200);
    return text;
}
}  // namespace

std::optional<ClientMessage> Protocol::decode_client(std::string_view text, std::string& error) {
    if (text.empty()) return EmptyRequest{};
    try {
        return client_from(parse_object(text, MAX_CLIENT_MESSAGE));
    } catch (const DecodeError& problem) {
        error = one_line(problem.what());
    } catch (const Json::exception&) {
        error = "消息不是有效的 JSON（UTF-8）";
    } catch (const std::exception&) {
        error = "无法读取消息";
    }
    return std::nullopt;
}

std::string Protocol::encode(const ClientMessage& message) {
    if (std::holds_alternative<EmptyRequest>(message)) return {};
    return client_json(message).dump();
}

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

std::string Protocol::encode(const ServerMessage& message) {
    if (std::holds_alternative<EmptyReply>(message)) return {};
    // Text the server sends comes from the match and from this program; should any of it not be
    // UTF-8, it is replaced rather than thrown over.
    std::string text;
    text.reserve(std::holds_alternative<UpdateMessage>(message) ||
                         std::holds_alternative<SnapshotMessage>(message)
                     ? 2048
                     : 128);
    Writer writer(text);
    writer.raw("{");
    write_server(writer, message);
    writer.raw("}");
    return text;
}

std::string Protocol::encode_with_library(const ServerMessage& message) {
    if (std::holds_alternative<EmptyReply>(message)) return {};
    return server_json(message).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Protocol::view_text(const SeatView& view, const std::vector<Move>& legal) {
    std::string text;
    text.reserve(1024);
    Writer writer(text);
    write_view(writer, view, legal);
    return text;
}

std::vector<MatchEvent> Protocol::visible_to(const std::vector<MatchEvent>& events, int seat) {
    std::vector<MatchEvent> visible;
    visible.reserve(events.size());
    for (MatchEvent event : events) {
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
    return OPPONENT_NAMES.at(static_cast<std::size_t>(state));
}
