/*
 * Runs the start menu as four pages that share one item list. show() fills items_ and focus_ for a
 * page, and input, labels and painting all index that list, so an index is good only until the
 * next show(). handle() moves the focus, feeds a text field or calls activate(), which changes the
 * page, edits the choices in memory_ or queues work on the stack. A network match lives in
 * attempt_: start_network() creates it, step() polls it, and end_attempt() or cancel_attempt()
 * drops it.
 */
#include "screens/StartScreen.h"

#include <memory>
#include <utility>

#include "app/Settings.h"
#include "screens/MenuLook.h"
#include "screens/RulesPage.h"
#include "screens/ScreenPainter.h"
#include "screens/ScreenStack.h"

namespace {
constexpr int ITEM_W = 380;
constexpr int ITEM_H = 56;
constexpr int ITEM_GAP = 20;
// Rows are 76 apart (56 + 20), so a page of five items has its tops at 250, 326, 402, 478 and 554
// and ends at 610, above the message at MESSAGE_Y.
constexpr int FIRST_ITEM_Y = 250;
constexpr int FIELD_W = 460;
constexpr int TITLE_Y = 70;
constexpr int MESSAGE_Y = 700;

const char* difficulty_label(Difficulty level) {
    switch (level) {
        case Difficulty::Easy:
            return "简单";
        case Difficulty::Hard:
            return "困难";
        case Difficulty::Normal:
            break;
    }
    return "普通";
}

// Goes round the three levels, relying on their values being 0 to 2. Back is done as two steps
// forward, which keeps the sum from going negative: from 0, back gives (0 + 2) % 3 = 2, and from
// 2, forward gives 3 % 3 = 0.
Difficulty stepped(Difficulty level, int step) {
    const int n = static_cast<int>(level) + (step < 0 ? 2 : 1);
    return static_cast<Difficulty>(n % 3);
}

bool is_enter(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}
}  // namespace

// Works on the caller's `memory` directly, so a changed choice is remembered at once. The address
// is edited in address_ and written back only when a connection is started; the match code is not
// remembered.
StartScreen::StartScreen(MenuMemory& memory, NetworkStarter network)
    : memory_(memory), network_(std::move(network)) {
    address_.set_text(memory_.address);
    show(Page::Main);
}

// Replaces the page's items, their places and the focus together. Any index or Item reference
// taken before the call is stale afterwards, so callers set a particular focus only after it.
void StartScreen::show(Page page) {
    page_ = page;
    std::vector<Action> actions;
    switch (page) {
        case Page::Main:
            actions = {Action::HotSeat, Action::Computer, Action::Network, Action::Rules, Action::Quit};
            break;
        case Page::Computer:
            actions = {Action::Difficulty, Action::FirstMove, Action::StartComputer, Action::Back};
            break;
        case Page::Network:
            actions = {Action::Address, Action::Create, Action::Code, Action::Join, Action::Back};
            break;
        case Page::Connecting:
            actions = {Action::Cancel};
            break;
    }
    items_.clear();
    // hovered_ is an index into the old page's items, so the first motion on the new page only
    // records where the pointer is.
    hovered_seen_ = false;
    // While connecting the first row holds the line that says so.
    int y = page == Page::Connecting ? FIRST_ITEM_Y + ITEM_H + ITEM_GAP : FIRST_ITEM_Y;
    for (Action action : actions) {
        const bool field = action == Action::Address || action == Action::Code;
        const int w = field ? FIELD_W : ITEM_W;
        // Items are centred by their own width, and fields then move 60 to the right. At a window
        // width of 1200 a button would start at 410 and a field at 430.
        items_.push_back(Item{action, Rect{(Settings::width - w) / 2 + (field ? 60 : 0), y, w, ITEM_H}});
        y += ITEM_H + ITEM_GAP;
    }
    focus_ = FocusRing(std::vector<bool>(items_.size(), true));
}

// For the two fields this is the typed text, possibly empty; paint() draws those with a caption of
// their own and does not come here for them.
std::string StartScreen::label(const Item& item) const {
    switch (item.action) {
        case Action::HotSeat:
            return "双人同屏";
        case Action::Computer:
            return "人机对战";
        case Action::Network:
            return "网络对战";
        case Action::Rules:
            return "规则";
        case Action::Quit:
            return "退出";
        case Action::Difficulty:
            return std::string("难度：") + difficulty_label(memory_.choice.level);
        case Action::FirstMove:
            return memory_.choice.computer_first ? "先手：电脑" : "先手：我";
        case Action::StartComputer:
            return "开始";
        case Action::Address:
            return address_.text();
        case Action::Create:
            return "创建对局";
        case Action::Code:
            return code_.text();
        case Action::Join:
            return "加入对局";
        case Action::Back:
            return "返回";
        case Action::Cancel:
            return "取消";
    }
    return {};
}

std::vector<std::string> StartScreen::labels() const {
    std::vector<std::string> all;
    for (const Item& item : items_) all.push_back(label(item));
    return all;
}

Rect StartScreen::item_rect(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].rect : Rect{};
}

// The index is checked first because the focus can be on no item, reported as a negative number.
bool StartScreen::typing() const {
    const int i = focus_.current();
    return i >= 0 && (items_[i].action == Action::Address || items_[i].action == Action::Code);
}

TextField* StartScreen::field_of(Action action) {
    if (action == Action::Address) return &address_;
    if (action == Action::Code) return &code_;
    return nullptr;
}

// The gaps between rows belong to no item and give -1, as does the space around them.
int StartScreen::item_at(int x, int y) const {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
        if (items_[i].rect.contains(x, y)) return i;
    return -1;
}

// Carries out an item's action. `step` matters only for the difficulty: who moves first has two
// values, so either direction flips it. Cases that call show() return straight away, since `index`
// then no longer fits the list.
void StartScreen::activate(int index, ScreenStack& stack, int step) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    // Clears the last failure first, so that an action which fails again can set its own sentence
    // below.
    message_.clear();
    switch (items_[index].action) {
        case Action::HotSeat:
            memory_.choice.mode = MatchChoice::Mode::HotSeat;
            // The request takes a copy of the choices, so the mode has to be set before this line.
            stack.request(ScreenRequest{ScreenRequest::Kind::StartMatch, memory_.choice});
            return;
        case Action::Computer:
            show(Page::Computer);
            return;
        case Action::Network:
            if (!network_) {
                message_ = NETWORK_UNAVAILABLE;
                return;
            }
            show(Page::Network);
            return;
        case Action::Rules:
            stack.push(std::make_unique<RulesPage>());
            return;
        case Action::Quit:
            stack.request(ScreenRequest{ScreenRequest::Kind::Quit, {}});
            return;
        case Action::Difficulty:
            memory_.choice.level = stepped(memory_.choice.level, step);
            return;
        case Action::FirstMove:
            memory_.choice.computer_first = !memory_.choice.computer_first;
            return;
        case Action::StartComputer:
            memory_.choice.mode = MatchChoice::Mode::Computer;
            stack.request(ScreenRequest{ScreenRequest::Kind::StartMatch, memory_.choice});
            return;
        case Action::Address:
        case Action::Code:
            // Enter in a field moves on to the field's button.
            focus_.next();
            return;
        case Action::Create:
            start_network(true, stack);
            return;
        case Action::Join:
            start_network(false, stack);
            return;
        case Action::Back:
            show(Page::Main);
            return;
        case Action::Cancel:
            cancel_attempt();
            return;
    }
}

// Checks the form, then starts the attempt. A missing address or, when joining, a missing code
// leaves the page as it is with a sentence in message_. network_ is called unchecked here, because
// activate() opens the network page only when there is a starter.
void StartScreen::start_network(bool create, ScreenStack& stack) {
    if (address_.text().empty()) {
        message_ = "请先输入服务器地址。";
        return;
    }
    if (!create && code_.text().empty()) {
        message_ = "请输入对局码再加入。";
        return;
    }
    // Stored before the page changes, since the connecting page shows the address from memory_.
    memory_.address = address_.text();
    attempt_ = network_(NetworkRequest{create, address_.text(), code_.text()});
    attempt_creates_ = create;
    // Must come before the poll below: an immediate failure switches back to the form, and showing
    // this page after that would leave it up with no attempt behind it.
    show(Page::Connecting);
    // An attempt that fails at once (an address that is not one) says so at once.
    step(stack);
}

// Polls the attempt once. No value means it is still under way; an empty string means success and
// any other text is the failure. True is returned only when the attempt ended, which makes the
// stack mark itself changed.
bool StartScreen::step(ScreenStack& stack) {
    if (!attempt_) return false;
    const std::optional<std::string> result = attempt_->poll();
    if (!result) return false;
    end_attempt(*result, stack);
    return true;
}

void StartScreen::end_attempt(const std::string& result, ScreenStack& stack) {
    // `result` is the string step() holds, not part of the attempt, so it is still good after
    // this.
    attempt_.reset();
    if (result.empty()) {
        // The match has taken the table; the request only keeps the choices.
        memory_.choice.mode = MatchChoice::Mode::Network;
        stack.request(ScreenRequest{ScreenRequest::Kind::StartMatch, memory_.choice});
        return;
    }
    cancel_attempt();
    // Set after cancel_attempt(), which clears message_ and would wipe the sentence out.
    message_ = result;
}

// Serves both the player giving up and a failed attempt. The typed address and code stay in their
// fields, so the player can try again.
void StartScreen::cancel_attempt() {
    attempt_.reset();
    // Comes before the focus is set, because it replaces focus_ with a fresh ring.
    show(Page::Network);
    // Back on the button that started it: 创建对局 (item 1) or 加入对局 (item 3).
    focus_.set(attempt_creates_ ? 1 : 3);
    message_.clear();
}

// Returns true for events used up here and false for those the shell may act on. Mouse events are
// used up even when they hit no item, so that they go no further than this screen.
bool StartScreen::handle(const SDL_Event& event, ScreenStack& stack) {
    switch (event.type) {
        case SDL_MOUSEMOTION: {
            // The focus follows the pointer onto an item, but a pointer that only rests where it
            // was (the window appearing under it) leaves the keyboard's focus alone.
            const int hovered = item_at(event.motion.x, event.motion.y);
            if (hovered_seen_ && hovered != hovered_) focus_.set(hovered);
            hovered_ = hovered;
            hovered_seen_ = true;
            return true;
        }
        case SDL_MOUSEBUTTONDOWN: {
            const int index = item_at(event.button.x, event.button.y);
            if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT)
                return true;
            if (index >= 0) {
                // A click on a field only focuses it; on another item it also activates it.
                focus_.set(index);
                // A right click on a choice steps it back.
                if (!field_of(items_[index].action))
                    activate(index, stack, event.button.button == SDL_BUTTON_RIGHT ? -1 : 1);
            }
            return true;
        }
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return true;
        case SDL_TEXTINPUT: {
            const int index = focus_.current();
            if (index >= 0)
                if (TextField* field = field_of(items_[index].action)) field->handle(event);
            return true;
        }
        case SDL_KEYDOWN:
            break;
        default:
            return false;
    }
    const SDL_Keycode key = event.key.keysym.sym;
    // Tested before the field sees the key, so both work while typing too.
    if (key == SDLK_F1 || key == SDLK_F11) return false;  // the shell's rules page and fullscreen
    const int index = focus_.current();
    TextField* field = index >= 0 ? field_of(items_[index].action) : nullptr;
    // The focused field has first call on a key; only what it leaves unused can move the focus or
    // activate an item.
    if (field && field->handle(event)) {
        message_.clear();
        return true;
    }
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    if (is_enter(key) && (event.key.keysym.mod & KMOD_ALT)) return false;  // the shell's fullscreen
    if (key == SDLK_DOWN || (key == SDLK_TAB && !shift)) {
        focus_.next();
    } else if (key == SDLK_UP || (key == SDLK_TAB && shift)) {
        focus_.previous();
    } else if ((key == SDLK_LEFT || key == SDLK_RIGHT) && index >= 0 && !field &&
               (items_[index].action == Action::Difficulty || items_[index].action == Action::FirstMove)) {
        // Only the two choice items react to Left and Right. On other buttons these keys fall
        // through to the shell.
        activate(index, stack, key == SDLK_LEFT ? -1 : 1);
    } else if (is_enter(key) || (key == SDLK_SPACE && !field)) {
        // Enter also works in a field, where activate() moves the focus on to the next item. Space
        // does so only outside a field, where it is a character to type.
        activate(index, stack);
    } else if (key == SDLK_ESCAPE) {
        // Esc goes back one level: from connecting to the form, from the other pages to the main
        // one. On the main page it only clears the message, and is still used up.
        if (page_ == Page::Connecting) {
            cancel_attempt();
        } else if (page_ != Page::Main) {
            show(Page::Main);
        }
        message_.clear();
    } else if (!field) {
        // The program's own keys (music, volume, fullscreen, rules) go on to the shell.
        return false;
    }
    // Also reached by keys that a focused field left unused, so a letter typed there does not set
    // off one of the shell's shortcuts.
    return true;
}

// Draws the background first, then the title for the page, the items, the message if there is one,
// and the key hint. It reads the state without changing it, so a frame can be repainted at will.
void StartScreen::paint(ScreenPainter& painter) {
    using Size = ScreenPainter::Size;
    painter.fill(Rect{0, 0, painter.width(), painter.height()}, MenuLook::CURTAIN);
    const Rect title_box{0, TITLE_Y, Settings::width, 100};
    switch (page_) {
        case Page::Main:
            painter.text_centred(Size::Large, "KESTRAVA", MenuLook::TITLE, title_box);
            painter.text_centred(Size::Normal, "双人卡牌对战", MenuLook::TEXT,
                                 Rect{0, TITLE_Y + 100, Settings::width, 40});
            break;
        case Page::Computer:
            painter.text_centred(Size::Large, "人机对战", MenuLook::TITLE, title_box);
            break;
        case Page::Network:
            painter.text_centred(Size::Large, "网络对战", MenuLook::TITLE, title_box);
            break;
        case Page::Connecting:
            painter.text_centred(Size::Large, "网络对战", MenuLook::TITLE, title_box);
            painter.text_centred(Size::Normal, "正在连接 " + memory_.address + " …", MenuLook::TEXT,
                                 Rect{0, FIRST_ITEM_Y, Settings::width, ITEM_H});
            break;
    }
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const Item& item = items_[i];
        // Compared by index with the ring's current item; when the focus is on none, no item is
        // drawn focused.
        const bool focused = i == focus_.current();
        if (item.action == Action::Address) {
            MenuLook::paint_field(painter, item.rect, "地址", address_.text(), focused);
        } else if (item.action == Action::Code) {
            MenuLook::paint_field(painter, item.rect, "对局码", code_.text(), focused);
        } else {
            MenuLook::paint_button(painter, item.rect, label(item), focused);
        }
    }
    if (!message_.empty())
        painter.text_centred(Size::Normal, message_, MenuLook::FAILURE,
                             Rect{0, MESSAGE_Y, Settings::width, 40});
    // The last branch is the main page's hint, so a new page would show that one until it gets its
    // own.
    const char* hint = page_ == Page::Computer ? "方向键选择，左右键改选项，Enter 确定，Esc 返回"
                       : page_ == Page::Network ? "可用 Ctrl+V 粘贴，Tab 切换，Enter 确定，Esc 返回"
                       : page_ == Page::Connecting ? "Enter 或 Esc 取消连接"
                                                   : "方向键选择，Enter 确定，F1 查看规则";
    painter.text_centred(Size::Small, hint, MenuLook::HINT,
                         Rect{0, Settings::height - 50, Settings::width, 30});
}
