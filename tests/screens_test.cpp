// The screens' logic without a window: the focus ring, typed and pasted text, the stack's queued
// changes, the start screen's pages and failures, the rules page's content and the table focus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "match/CardKind.h"
#include "screens/FocusRing.h"
#include "screens/RulesPage.h"
#include "screens/ScreenStack.h"
#include "screens/StartScreen.h"
#include "screens/TableFocus.h"
#include "screens/TextField.h"

namespace {
SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event typed(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
}

SDL_Event click(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// A screen that records what it saw and pops itself on Escape.
class Probe : public ModalScreen {
  public:
    explicit Probe(std::vector<std::string>& seen, std::string name) : seen_(seen), name_(std::move(name)) {}
    bool handle(const SDL_Event& event, ScreenStack& stack) override {
        seen_.push_back(name_);
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) stack.pop();
        return event.type == SDL_KEYDOWN && event.key.keysym.sym != SDLK_m;
    }
    void paint(ScreenPainter&) override {}

  private:
    std::vector<std::string>& seen_;
    std::string name_;
};

// A network attempt whose outcome the test sets: `result` unset while it connects; `alive` says
// whether the screen still holds it.
class FixedAttempt : public NetworkAttempt {
  public:
    explicit FixedAttempt(std::optional<std::string> result, bool* alive = nullptr)
        : result_(std::move(result)), alive_(alive) {
        if (alive_) *alive_ = true;
    }
    ~FixedAttempt() override {
        if (alive_) *alive_ = false;
    }
    std::optional<std::string> poll() override { return outcome ? outcome : result_; }
    std::optional<std::string> outcome;  // set later: how a pending attempt ends

  private:
    std::optional<std::string> result_;
    bool* alive_;
};
}  // namespace

TEST(FocusRing, MovesWrapAndSkipItemsThatCannotTakeTheFocus) {
    struct Case {
        std::vector<bool> enabled;
        std::vector<int> steps;  // +1 next, -1 previous
        int expected;
    };
    const Case cases[] = {
        {{true, true, true}, {}, 0},
        {{true, true, true}, {1, 1}, 2},
        {{true, true, true}, {1, 1, 1}, 0},    // wraps forward
        {{true, true, true}, {-1}, 2},         // wraps back
        {{false, true, false, true}, {}, 1},   // starts on the first that can
        {{false, true, false, true}, {1}, 3},  // skips the disabled
        {{false, true, false, true}, {1, 1}, 1},
        {{false, false}, {1, -1}, -1},  // nothing can take it
        {{true}, {1, -1, 1}, 0},
    };
    for (const Case& c : cases) {
        FocusRing ring(c.enabled);
        for (int step : c.steps) step > 0 ? ring.next() : ring.previous();
        EXPECT_EQ(ring.current(), c.expected);
    }
    FocusRing ring({true, false, true});
    EXPECT_FALSE(ring.set(1));
    EXPECT_EQ(ring.current(), 0);
    EXPECT_TRUE(ring.set(2));
    EXPECT_EQ(ring.current(), 2);
    EXPECT_FALSE(ring.set(7));
}

TEST(TextField, TypingPastingAndErasingKeepPrintableAsciiWithinTheLimit) {
    TextField field(12);
    EXPECT_TRUE(field.handle(typed("1")));
    field.handle(typed("27.0"));
    EXPECT_EQ(field.text(), "127.0");
    // A paste loses its line breaks, spaces and characters no address has.
    EXPECT_TRUE(field.insert(" .0.1:80\r\n中"));
    EXPECT_EQ(field.text(), "127.0.0.1:80");
    EXPECT_FALSE(field.insert("8"));  // at the limit
    EXPECT_TRUE(field.handle(key(SDLK_BACKSPACE)));
    EXPECT_EQ(field.text(), "127.0.0.1:8");
    EXPECT_FALSE(field.handle(key(SDLK_RETURN)));  // not the field's key
    TextField empty;
    EXPECT_FALSE(empty.erase_last());
}

TEST(TextField, CtrlVPastesTheClipboard) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_SetClipboardText("example.org:7000\n"), 0) << SDL_GetError();
    TextField field;
    field.insert("x");
    EXPECT_TRUE(field.handle(key(SDLK_v, KMOD_LCTRL)));
    EXPECT_EQ(field.text(), "xexample.org:7000");
    // V without Ctrl is typed text, which arrives as a text event, not a paste.
    EXPECT_FALSE(field.handle(key(SDLK_v)));
    SDL_Quit();
}

TEST(ScreenStack, ChangesWaitForApplyAndRequestsComeOutInOrder) {
    std::vector<std::string> seen;
    ScreenStack stack;
    stack.push(std::make_unique<Probe>(seen, "a"));
    EXPECT_TRUE(stack.empty());  // queued, not applied
    EXPECT_FALSE(stack.handle(key(SDLK_x)));
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_TRUE(stack.take_changed());
    EXPECT_FALSE(stack.take_changed());

    stack.push(std::make_unique<Probe>(seen, "b"));
    stack.apply();
    EXPECT_TRUE(stack.handle(key(SDLK_x)));   // only the top screen sees it
    EXPECT_FALSE(stack.handle(key(SDLK_m)));  // not used: it goes on to the shell
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "b"}));
    // A screen pops itself inside its handler: it stays on the stack until apply().
    EXPECT_TRUE(stack.handle(key(SDLK_ESCAPE)));
    EXPECT_EQ(stack.size(), 2u);
    stack.request(ScreenRequest{ScreenRequest::Kind::Again, {}});
    stack.request(ScreenRequest{ScreenRequest::Kind::Quit, {}});
    EXPECT_TRUE(stack.apply());
    EXPECT_EQ(stack.size(), 1u);
    const std::vector<ScreenRequest> requests = stack.take_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, ScreenRequest::Kind::Again);
    EXPECT_EQ(requests[1].kind, ScreenRequest::Kind::Quit);
    EXPECT_TRUE(stack.take_requests().empty());
    stack.clear();
    stack.apply();
    EXPECT_TRUE(stack.empty());
    EXPECT_FALSE(stack.apply());  // nothing queued
}

TEST(StartScreen, KeysMoveTheFocusAndOpenThePages) {
    MenuMemory memory;
    StartScreen start(memory, nullptr);
    ScreenStack stack;
    EXPECT_EQ(start.labels(), (std::vector<std::string>{"双人同屏", "人机对战", "网络对战", "规则", "退出"}));
    EXPECT_EQ(start.focus(), 0);
    start.handle(key(SDLK_UP), stack);
    EXPECT_EQ(start.focus(), 4);
    start.handle(key(SDLK_TAB), stack);
    EXPECT_EQ(start.focus(), 0);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_RETURN), stack);
    ASSERT_EQ(start.page(), StartScreen::Page::Computer);
    EXPECT_EQ(start.labels()[0], "难度：普通");
    start.handle(key(SDLK_RIGHT), stack);
    EXPECT_EQ(start.labels()[0], "难度：困难");
    start.handle(key(SDLK_RIGHT), stack);
    EXPECT_EQ(start.labels()[0], "难度：简单");
    start.handle(key(SDLK_LEFT), stack);
    EXPECT_EQ(memory.choice.level, Difficulty::Hard);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_SPACE), stack);
    EXPECT_TRUE(memory.choice.computer_first);
    EXPECT_EQ(start.labels()[1], "先手：电脑");
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_RETURN), stack);  // 开始
    stack.apply();
    std::vector<ScreenRequest> requests = stack.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScreenRequest::Kind::StartMatch);
    EXPECT_EQ(requests[0].choice, (MatchChoice{MatchChoice::Mode::Computer, Difficulty::Hard, true}));
    start.handle(key(SDLK_ESCAPE), stack);
    EXPECT_EQ(start.page(), StartScreen::Page::Main);
    // The program's own keys go on to the shell from a button.
    EXPECT_FALSE(start.handle(key(SDLK_m), stack));
    EXPECT_FALSE(start.handle(key(SDLK_F1), stack));
    EXPECT_FALSE(start.handle(key(SDLK_RETURN, KMOD_LALT), stack));
}

TEST(StartScreen, ClicksActivateTheItemUnderThePointer) {
    MenuMemory memory;
    StartScreen start(memory, nullptr);
    ScreenStack stack;
    const Rect quit = start.item_rect(4);
    EXPECT_TRUE(start.handle(click(quit.x + 5, quit.y + 5), stack));
    EXPECT_TRUE(start.handle(click(5, 5), stack));  // outside every item: nothing
    const Rect rules = start.item_rect(3);
    start.handle(click(rules.x + rules.w - 1, rules.y + rules.h - 1), stack);
    stack.apply();
    const std::vector<ScreenRequest> requests = stack.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScreenRequest::Kind::Quit);
    EXPECT_TRUE(stack.holds<RulesPage>());
}

TEST(StartScreen, NetworkFailuresShowOneSentenceAndTheScreenStaysUsable) {
    MenuMemory memory;
    {
        StartScreen start(memory, nullptr);
        ScreenStack stack;
        start.handle(key(SDLK_DOWN), stack);
        start.handle(key(SDLK_DOWN), stack);
        start.handle(key(SDLK_RETURN), stack);
        EXPECT_EQ(start.page(), StartScreen::Page::Main);
        EXPECT_EQ(start.message(), StartScreen::NETWORK_UNAVAILABLE);
        start.handle(key(SDLK_UP), stack);
        start.handle(key(SDLK_RETURN), stack);
        EXPECT_EQ(start.page(), StartScreen::Page::Computer);
        EXPECT_EQ(start.message(), "");
    }
    std::vector<NetworkRequest> asked;
    auto refuse = [&asked](const NetworkRequest& request) {
        asked.push_back(request);
        return std::make_unique<FixedAttempt>(std::string("连接不上服务器。"));
    };
    StartScreen start(memory, refuse);
    ScreenStack stack;
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_RETURN), stack);
    ASSERT_EQ(start.page(), StartScreen::Page::Network);
    EXPECT_TRUE(start.typing());
    // In a field the letter keys type: M is not the music key here.
    EXPECT_TRUE(start.handle(key(SDLK_m), stack));
    start.handle(typed("host"), stack);
    start.handle(key(SDLK_BACKSPACE), stack);
    start.handle(typed("t:9"), stack);
    EXPECT_EQ(start.labels()[0], "host:9");
    start.handle(key(SDLK_RETURN), stack);  // on to 创建对局
    start.handle(key(SDLK_RETURN), stack);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].create);
    EXPECT_EQ(asked[0].address, "host:9");
    EXPECT_EQ(start.message(), "连接不上服务器。");
    EXPECT_EQ(start.page(), StartScreen::Page::Network);
    stack.apply();
    EXPECT_TRUE(stack.take_requests().empty());
    // Joining without a code is refused before anything is asked.
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_RETURN), stack);
    EXPECT_EQ(start.message(), "请输入对局码再加入。");
    EXPECT_EQ(asked.size(), 1u);
    // The address is remembered for the next start screen.
    EXPECT_EQ(memory.address, "host:9");
    StartScreen again(memory, refuse);
    again.handle(key(SDLK_DOWN), stack);
    again.handle(key(SDLK_DOWN), stack);
    again.handle(key(SDLK_RETURN), stack);
    EXPECT_EQ(again.labels()[0], "host:9");
}

TEST(StartScreen, AConnectionUnderWayKeepsTheScreenAnsweringAndEndsOnCancelFailureOrSeat) {
    MenuMemory memory;
    bool alive = false;
    FixedAttempt* pending = nullptr;
    auto connect = [&](const NetworkRequest&) {
        auto attempt = std::make_unique<FixedAttempt>(std::nullopt, &alive);
        pending = attempt.get();
        return attempt;
    };
    StartScreen start(memory, connect);
    ScreenStack stack;
    auto open_form = [&] {
        start.handle(key(SDLK_DOWN), stack);
        start.handle(key(SDLK_DOWN), stack);
        start.handle(key(SDLK_RETURN), stack);
        ASSERT_EQ(start.page(), StartScreen::Page::Network);
    };
    open_form();
    start.handle(typed("10.0.0.1:9"), stack);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(key(SDLK_RETURN), stack);  // 创建对局
    ASSERT_EQ(start.page(), StartScreen::Page::Connecting);
    EXPECT_TRUE(alive);
    EXPECT_EQ(start.labels(), std::vector<std::string>{"取消"});
    // Frames go on while nothing arrives; typing does nothing to the form.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(start.step(stack));
    start.handle(typed("x"), stack);
    EXPECT_EQ(start.page(), StartScreen::Page::Connecting);
    // Esc gives the attempt up: the form is back as it was, its button focused.
    start.handle(key(SDLK_ESCAPE), stack);
    EXPECT_FALSE(alive);
    EXPECT_EQ(start.page(), StartScreen::Page::Network);
    EXPECT_EQ(start.labels()[0], "10.0.0.1:9");
    EXPECT_EQ(start.focus(), 1);
    EXPECT_EQ(start.message(), "");
    EXPECT_FALSE(start.step(stack));

    // A failure that comes later leaves its sentence on the usable form.
    start.handle(key(SDLK_RETURN), stack);
    ASSERT_EQ(start.page(), StartScreen::Page::Connecting);
    pending->outcome = "服务器 10.0.0.1:9 没有应答";
    EXPECT_TRUE(start.step(stack));
    EXPECT_FALSE(alive);
    EXPECT_EQ(start.page(), StartScreen::Page::Network);
    EXPECT_EQ(start.message(), "服务器 10.0.0.1:9 没有应答");
    stack.apply();
    EXPECT_TRUE(stack.take_requests().empty());

    // The 取消 button cancels as Esc does; a seated attempt asks the shell for the network match.
    start.handle(key(SDLK_RETURN), stack);
    const Rect cancel = start.item_rect(0);
    start.handle(click(cancel.x + 5, cancel.y + 5), stack);
    EXPECT_FALSE(alive);
    EXPECT_EQ(start.page(), StartScreen::Page::Network);
    start.handle(key(SDLK_RETURN), stack);
    pending->outcome = "";
    EXPECT_TRUE(start.step(stack));
    stack.apply();
    const std::vector<ScreenRequest> requests = stack.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScreenRequest::Kind::StartMatch);
    EXPECT_EQ(requests[0].choice.mode, MatchChoice::Mode::Network);
}

TEST(RulesPage, EveryCardKindOfTheTableHasAnEntryWithItsNameAndLine) {
    const std::vector<RulesPage::Block> blocks = RulesPage::card_blocks();
    const std::vector<CardKindInfo>& kinds = CardKinds::all();
    ASSERT_EQ(blocks.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(blocks[i].title, kinds[i].name);
        EXPECT_EQ(blocks[i].tag, kinds[i].description);
        EXPECT_FALSE(blocks[i].text.empty()) << kinds[i].name;
        if (kinds[i].deck_count > 0) {
            EXPECT_NE(blocks[i].text.find("共 " + std::to_string(kinds[i].deck_count) + " 张"),
                      std::string::npos)
                << kinds[i].name;
        }
        for (CardKind cancelled : kinds[i].cancels)
            EXPECT_NE(blocks[i].text.find("【" + CardKinds::name(cancelled) + "】"), std::string::npos)
                << kinds[i].name;
    }
}

TEST(TableFocus, ArrowsMoveWithinTheRowsAndTheFirstPressOnlyShowsIt) {
    struct Case {
        std::vector<SDL_Keycode> keys;
        int bottom, top;
        TableFocus::Row row;
        int slot;
    };
    const Case cases[] = {
        {{SDLK_RIGHT}, 5, 5, TableFocus::Row::Bottom, 0},  // shown, not moved
        {{SDLK_RIGHT, SDLK_RIGHT}, 5, 5, TableFocus::Row::Bottom, 1},
        {{SDLK_RIGHT, SDLK_LEFT}, 4, 5, TableFocus::Row::Bottom, 3},  // wraps
        {{SDLK_UP, SDLK_UP}, 4, 5, TableFocus::Row::Top, 0},
        {{SDLK_UP, SDLK_UP}, 4, 0, TableFocus::Row::Bottom, 0},                        // no top row to go to
        {{SDLK_UP, SDLK_UP, SDLK_LEFT, SDLK_DOWN}, 3, 5, TableFocus::Row::Bottom, 2},  // kept in the row
    };
    for (const Case& c : cases) {
        TableFocus focus;
        EXPECT_FALSE(focus.shown());
        for (SDL_Keycode k : c.keys) EXPECT_TRUE(focus.move(k, c.bottom, c.top));
        EXPECT_TRUE(focus.shown());
        EXPECT_EQ(focus.row(), c.row);
        EXPECT_EQ(focus.slot(), c.slot);
    }
    TableFocus focus;
    EXPECT_FALSE(focus.move(SDLK_a, 5, 5));
    EXPECT_FALSE(focus.shown());
    focus.select(4);
    focus.fit(2, 0);  // the hand shrank
    EXPECT_EQ(focus.slot(), 1);
}

TEST(StartScreen, ThePointerTakesTheFocusOnlyWhenItMovesOntoAnItem) {
    MenuMemory memory;
    StartScreen start(memory, nullptr);
    ScreenStack stack;
    auto motion = [](Point at) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = at.x;
        event.motion.y = at.y;
        return event;
    };
    const Rect quit = start.item_rect(4);
    const Rect rules = start.item_rect(3);
    // The window opens under a resting pointer: its first report changes nothing.
    start.handle(motion({quit.x + 3, quit.y + 3}), stack);
    EXPECT_EQ(start.focus(), 0);
    start.handle(key(SDLK_DOWN), stack);
    start.handle(motion({quit.x + 9, quit.y + 3}), stack);  // still over the same item
    EXPECT_EQ(start.focus(), 1);
    start.handle(motion({rules.x + 3, rules.y + 3}), stack);
    EXPECT_EQ(start.focus(), 3);
    start.handle(motion({5, 5}), stack);  // off every item: the focus stays
    EXPECT_EQ(start.focus(), 3);
}
