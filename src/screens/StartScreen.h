#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Rect.h"
#include "screens/FocusRing.h"
#include "screens/ModalScreen.h"
#include "screens/NetworkAttempt.h"
#include "screens/ScreenRequest.h"
#include "screens/TextField.h"

// What the start screen remembers between its showings: the last choices and server address.
struct MenuMemory {
    MatchChoice choice;
    std::string address;
};

// A network match the start screen asks for: a new one on `address`, or joining the match
// `code` there.
struct NetworkRequest {
    bool create = true;
    std::string address;
    std::string code;
};

// The start screen of `kestrava --menu`: the first page offers 双人同屏, 人机对战, 网络对战, 规则
// and 退出; 人机对战 leads to a page with the difficulty and who moves first, 网络对战 to a page
// with the server's address and a match code. Every item answers the mouse (a click) and the
// keyboard (arrows or Tab move a visible focus, Enter activates, Left and Right change a choice,
// Esc goes back a page). While a network match connects the screen says so and offers 取消 (Esc
// too), still drawing and answering input; one that cannot start leaves one sentence on the form.
class StartScreen : public ModalScreen {
  public:
    // Starts connecting for a network match; the screen polls the attempt once a frame.
    using NetworkStarter = std::function<std::unique_ptr<NetworkAttempt>(const NetworkRequest&)>;

    enum class Page { Main, Computer, Network, Connecting };

    // `memory` outlives the screen; without a `network` starter 网络对战 says it is unavailable.
    StartScreen(MenuMemory& memory, NetworkStarter network);

    bool handle(const SDL_Event& event, ScreenStack& stack) override;
    bool step(ScreenStack& stack) override;
    void paint(ScreenPainter& painter) override;

    // For tests and the shell: the page shown, the labels of its items, the focused item, the
    // sentence shown after a failure.
    Page page() const { return page_; }
    std::vector<std::string> labels() const;
    int focus() const { return focus_.current(); }
    Rect item_rect(int index) const;
    const std::string& message() const { return message_; }
    // Whether the focused item takes typed text: the program's own letter keys then type.
    bool typing() const;

    static constexpr const char* NETWORK_UNAVAILABLE = "网络对战暂不可用，这个版本还不能联网。";

  private:
    enum class Action {
        HotSeat,
        Computer,
        Network,
        Rules,
        Quit,
        Difficulty,
        FirstMove,
        StartComputer,
        Address,
        Create,
        Code,
        Join,
        Back,
        Cancel,
    };
    struct Item {
        Action action;
        Rect rect;
    };

    void show(Page page);
    std::string label(const Item& item) const;
    // Activates item `index` (a click or Enter); `step` is +1 or -1 for Left and Right on a choice.
    void activate(int index, ScreenStack& stack, int step = 1);
    void start_network(bool create, ScreenStack& stack);
    // The attempt ended: seated (`result` empty) or failed with the sentence `result`.
    void end_attempt(const std::string& result, ScreenStack& stack);
    // Gives the attempt up and goes back to the form.
    void cancel_attempt();
    TextField* field_of(Action action);
    int item_at(int x, int y) const;

    MenuMemory& memory_;
    NetworkStarter network_;
    Page page_ = Page::Main;
    std::vector<Item> items_;
    FocusRing focus_;
    int hovered_ = -1;  // the item under the pointer at its last motion
    bool hovered_seen_ = false;
    TextField address_{96};
    TextField code_{32};
    std::string message_;
    std::unique_ptr<NetworkAttempt> attempt_;
    bool attempt_creates_ = true;  // which button started the attempt, for the focus afterwards
};
