// The protocol's wire form: every client message reads back as written, every malformed input
// is refused with one line, and server messages carry a seat's view and no card it may not see.
#include "net/Protocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "match/Match.h"
#include "net/NetFixtures.h"

namespace {
std::string encoded(const ClientMessage& message) {
    return Protocol::encode(message);
}

// A match some way in, with a draw on its way to seat 0 after seat 1 ended a turn.
Match match_with_pending_draw() {
    Match match(7, "t");
    match.apply(Move::confirm(0));
    match.land_all_draws();
    match.apply(Move::confirm(1));
    match.land_all_draws();
    match.apply(Move::end_turn(0));
    match.land_all_draws();
    match.take_events();
    // Seat 0 holds four cards, so the end of seat 1's turn sends it one.
    match.apply(Move::end_turn(1));
    return match;
}
}  // namespace

TEST(Protocol, ClientMessagesReadBackAsWritten) {
    std::string error;
    const std::vector<ClientMessage> messages = {
        CreateRequest{},
        JoinRequest{"K7M2Q9XP"},
        // Lengths count characters: sixteen Chinese ones are 48 bytes and still within the bound.
        JoinRequest{"对局码对局码对局码对局码对局码对"},
        ResumeRequest{"K7M2Q9XP", std::string(64, 'a')},
        MoveRequest{17, Move::play(0, 2)},
        MoveRequest{std::nullopt, Move::end_turn(0)},
        MoveRequest{Protocol::MAX_ID, Move::toggle(0, 4)},
        AgainRequest{},
        EmptyRequest{},
    };
    for (const ClientMessage& message : messages) {
        const std::string text = encoded(message);
        const auto back = Protocol::decode_client(text, error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(back->index(), message.index()) << text;
        EXPECT_EQ(encoded(*back), text);
    }
    const auto move = Protocol::decode_client(R"({"type":"move","id":17,"move":"play 2"})", error);
    ASSERT_TRUE(move);
    const auto& request = std::get<MoveRequest>(*move);
    EXPECT_EQ(request.id, 17);
    EXPECT_EQ(request.move, Move::play(0, 2));
}

TEST(Protocol, MalformedClientMessagesAreRefusedWithOneLine) {
    const std::string long_code(Protocol::MAX_CODE_TEXT + 1, 'A');
    const std::string long_token(Protocol::MAX_TOKEN_TEXT + 1, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{"},
        {"trailing garbage", R"({"type":"create"} x)"},
        {"array", R"(["create"])"},
        {"string", R"("create")"},
        {"number", "42"},
        {"null", "null"},
        {"no type", R"({"code":"ABC"})"},
        {"type not a string", R"({"type":7})"},
        {"unknown type", R"({"type":"cheat"})"},
        {"extra field", R"({"type":"create","seat":1})"},
        {"join without code", R"({"type":"join"})"},
        {"code not a string", R"({"type":"join","code":12345678})"},
        {"code too long", R"({"type":"join","code":")" + long_code + R"("})"},
        {"code too long in characters", R"({"type":"join","code":"对局码对局码对局码对局码对局码对局"})"},
        {"token too long", R"({"type":"resume","code":"ABCDEFGH","token":")" + long_token + R"("})"},
        {"resume without token", R"({"type":"resume","code":"ABCDEFGH"})"},
        {"move without move", R"({"type":"move","id":1})"},
        {"move not text", R"({"type":"move","move":3})"},
        {"unknown move", R"({"type":"move","move":"win"})"},
        {"slot out of range", R"({"type":"move","move":"play 100"})"},
        {"negative slot", R"({"type":"move","move":"play -1"})"},
        {"minus zero slot", R"({"type":"move","move":"play -0"})"},
        {"minus zero toggle", R"({"type":"move","move":"toggle -0"})"},
        {"id negative", R"({"type":"move","id":-1,"move":"end"})"},
        {"id too large", R"({"type":"move","id":9007199254740992,"move":"end"})"},
        {"id huge", R"({"type":"move","id":18446744073709551615,"move":"end"})"},
        {"id fractional", R"({"type":"move","id":1.5,"move":"end"})"},
        {"id text", R"({"type":"move","id":"1","move":"end"})"},
        {"invalid UTF-8", "{\"type\":\"join\",\"code\":\"\xC3\x28\"}"},
        {"lone surrogate", R"({"type":"join","code":"\ud800"})"},
        {"nested deep", std::string(1000, '[') + std::string(1000, ']')},
        {"too long",
         R"({"type":"create","pad":")" + std::string(Protocol::MAX_CLIENT_MESSAGE, 'x') + R"("})"},
        {"NUL inside", std::string("{\"type\":\"create\"}\0", 18)},
    };
    for (const auto& [name, text] : cases) {
        std::string error;
        EXPECT_FALSE(Protocol::decode_client(text, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << name;
    }
}

TEST(Protocol, SnapshotCarriesTheViewAndReadsBack) {
    Match match(7, "t");
    SnapshotMessage snapshot;
    snapshot.view = match.view(0);
    snapshot.legal = match.legal_moves(0);
    snapshot.log.assign(snapshot.view.log.begin(), snapshot.view.log.end());
    snapshot.opponent = OpponentState::Away;
    snapshot.grace_left_s = 105;
    snapshot.printed = {1, 3};
    const std::string text = Protocol::encode(snapshot);
    ASSERT_LE(text.size(), Protocol::MAX_SERVER_MESSAGE);

    std::string error;
    const auto back = Protocol::decode_server(text, error);
    ASSERT_TRUE(back) << error;
    const auto& read = std::get<SnapshotMessage>(*back);
    EXPECT_EQ(read.view.own_hand, snapshot.view.own_hand);
    EXPECT_EQ(read.view.other_hand_size, snapshot.view.other_hand_size);
    EXPECT_EQ(read.view.deck_size, snapshot.view.deck_size);
    EXPECT_EQ(read.view.phase, MatchPhase::Mulligan);
    EXPECT_EQ(read.legal, snapshot.legal);
    EXPECT_EQ(read.log, snapshot.log);
    EXPECT_EQ(read.opponent, OpponentState::Away);
    EXPECT_EQ(read.grace_left_s, 105);
    EXPECT_EQ(read.printed, snapshot.printed);
    EXPECT_EQ(Protocol::encode(*back), text);

    // The view names neither the other hand nor the deck: only their sizes.
    const auto json = nlohmann::json::parse(text);
    EXPECT_FALSE(json["view"].contains("deck"));
    EXPECT_FALSE(json["view"].contains("other_hand"));
    EXPECT_EQ(json["view"]["other_hand_size"], match.seat(1).hand.size());
}

TEST(Protocol, ADrawsCardGoesOnlyToTheDrawer) {
    Match match = match_with_pending_draw();
    const std::vector<MatchEvent> events = match.take_events();
    ASSERT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const MatchEvent& e) { return e.type == MatchEvent::Type::DrawQueued; }));
    for (int seat = 0; seat < 2; ++seat) {
        UpdateMessage update;
        update.id = seat == 0 ? std::optional<std::int64_t>(3) : std::nullopt;
        // Unfiltered on purpose: the encoder itself leaves out a card the step's seat may not see.
        update.steps.push_back(UpdateStep{events, match.view(seat, false), match.legal_moves(seat)});
        const std::string text = Protocol::encode(update);
        const auto json = nlohmann::json::parse(text);
        bool saw_draw = false;
        for (const auto& event : json["steps"][0]["events"]) {
            if (event["kind"] == "draw") {
                saw_draw = true;
                EXPECT_EQ(event.contains("card"), seat == 0) << text;
            }
            if (event["kind"] == "sound") {
                EXPECT_FALSE(event.contains("card"));
            }
        }
        EXPECT_TRUE(saw_draw);
        EXPECT_EQ(json.contains("id"), seat == 0);
        std::string error;
        const auto back = Protocol::decode_server(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(Protocol::encode(*back), text);
    }
    // The filter for a seat clears what the encoder would leave out anyway.
    for (const MatchEvent& event : Protocol::visible_to(events, 1)) {
        if (event.type == MatchEvent::Type::DrawQueued) {
            EXPECT_EQ(event.card, MatchCard{});
        }
    }
}

TEST(Protocol, OtherServerMessagesReadBack) {
    const std::vector<ServerMessage> messages = {
        WelcomeMessage{1, "K7M2Q9XP", std::string(32, 'f'), 120},
        RefusedMessage{17, "不是你的回合"},
        RefusedMessage{std::nullopt, "不是你的回合"},
        OpponentMessage{OpponentState::Present, 0, true},
        ErrorMessage{Protocol::UNKNOWN_CODE, "没有这个对局码"},
        EmptyReply{},
    };
    for (const ServerMessage& message : messages) {
        const std::string text = Protocol::encode(message);
        std::string error;
        const auto back = Protocol::decode_server(text, error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(back->index(), message.index());
        EXPECT_EQ(Protocol::encode(*back), text);
    }
    for (const std::string& bad : {std::string("[1]"), std::string(R"({"type":"welcome","seat":2})"),
                                   std::string(R"({"type":"snapshot","view":{}})"),
                                   std::string(R"({"type":"update","steps":[{"events":[{"kind":"x"}]}]})")}) {
        std::string error;
        EXPECT_FALSE(Protocol::decode_server(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// The snapshot's printed indices point into its log, ascending; anything else is refused, and a
// snapshot without the field prints none of its lines.
TEST(Protocol, ASnapshotsPrintedIndicesAreCheckedAgainstItsLog) {
    Match match(7, "t");
    SnapshotMessage snapshot;
    snapshot.view = match.view(0);
    snapshot.log = {"一", "二", "三"};
    auto json = nlohmann::json::parse(Protocol::encode(snapshot));
    ASSERT_TRUE(json.contains("printed"));
    json.erase("printed");
    std::string error;
    auto back = Protocol::decode_server(json.dump(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(std::get<SnapshotMessage>(*back).printed.empty());

    const std::vector<std::pair<const char*, nlohmann::json>> bad = {
        {"not an array", 1},  {"past the log's end", {0, 3}},
        {"negative", {-1}},   {"not an integer", {1.5}},
        {"a string", {"1"}},  {"descending", {2, 1}},
        {"repeated", {1, 1}}, {"more than the log's lines", {0, 1, 2, 2}},
    };
    for (const auto& [name, printed] : bad) {
        json["printed"] = printed;
        error.clear();
        EXPECT_FALSE(Protocol::decode_server(json.dump(), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << name;
    }
    json["printed"] = {0, 2};
    back = Protocol::decode_server(json.dump(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(std::get<SnapshotMessage>(*back).printed, (std::vector<int>{0, 2}));
}

// The same JSON value as the library's tree gives, and the same text but for the case of letters:
// RapidJSON writes the hex digits of a \u escape in upper case, the library in lower case.
void expect_as_the_library_writes(const ServerMessage& message) {
    const std::string streamed = Protocol::encode(message);
    const std::string library = Protocol::encode_with_library(message);
    ASSERT_EQ(nlohmann::json::parse(streamed), nlohmann::json::parse(library)) << streamed;
    auto lower = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    EXPECT_EQ(lower(streamed), lower(library));
}

// The server writes its messages through a streaming writer: every message of two whole matches,
// and messages holding awkward text, come out as the JSON library's tree would be written.
TEST(Protocol, TheStreamingWriterMatchesTheJsonLibrary) {
    using namespace net_test;
    Table table(options(5));
    table.start(1, 2);
    play(table, 1, 2, 11, 400, [](Client&) {});
    table.send(1, AgainRequest{});
    table.send(2, AgainRequest{});
    play(table, 1, 2, 12, 400, [](Client&) {});
    int checked = 0;
    for (const auto& [id, client] : table.clients) {
        for (const ServerMessage& message : client.messages) {
            // No escape in a match's text: the very same bytes.
            ASSERT_EQ(Protocol::encode(message), Protocol::encode_with_library(message));
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    // Both replace a bad byte that stands alone, or starts a sequence the next byte breaks, by one
    // U+FFFD.
    const std::string awkward =
        std::string("引号\" 反斜杠\\ 控制\x01\x1f\x7f\t\n\b\f\r 坏字节\xff\xc3 结尾") +
        std::string("\0空", 4);
    SeatView view = Match(3, "t").view(0);
    view.names = {awkward, "\x1f"};
    MatchEvent line;
    line.text = awkward;
    const std::vector<ServerMessage> odd = {
        ErrorMessage{"internal", awkward},
        RefusedMessage{std::nullopt, awkward},
        RefusedMessage{Protocol::MAX_ID, ""},
        OpponentMessage{OpponentState::Away, 17, true},
        WelcomeMessage{1, "ABC", "t\"k", 120},
        SnapshotMessage{view, {}, {awkward, ""}, OpponentState::Present, 0, {1}},
        UpdateMessage{7, {UpdateStep{{line}, view, {}}}},
    };
    for (const ServerMessage& message : odd) expect_as_the_library_writes(message);
}

// A text that is not UTF-8 still goes out as valid JSON, each bad byte replaced by U+FFFD.
TEST(Protocol, BadBytesInServerTextAreReplaced) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\xc3(", r + "("},
        {"cut off \xe5\xa5", "cut off " + r + r},
        {"\xe5\xa5"
         "好",
         r + r + "好"},
        {"\x80\xbf", r + r},
        {"overlong \xc0\x80", "overlong " + r + r},
        {"surrogate \xed\xa0\x80", "surrogate " + r + r + r},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF " + r + r + r + r},
        {"\xf8\x88\x80\x80\x80", r + r + r + r + r},
    };
    for (const auto& [bad, expected] : cases) {
        const std::string text = Protocol::encode(ErrorMessage{"internal", bad});
        std::string error;
        const auto back = Protocol::decode_server(text, error);
        ASSERT_TRUE(back) << expected << ": " << error;
        EXPECT_EQ(std::get<ErrorMessage>(*back).message, expected);
    }
}
