#pragma once

#include "app/Rect.h"
#include "screens/FocusRing.h"
#include "screens/ModalScreen.h"

// The choices under the victory screen in menu mode and in a network match: 再来一局 (the same
// mode and settings, a new deal; over the network, once both players asked) and 返回菜单, or 退出
// for a network match started from the command line. It leaves the victory screen visible above
// it and takes every click and key but the program's own.
class EndChoices : public ModalScreen {
  public:
    // `quits`: the second choice is 退出 (the program ends) instead of 返回菜单.
    explicit EndChoices(bool quits = false);

    bool handle(const SDL_Event& event, ScreenStack& stack) override;
    void paint(ScreenPainter& painter) override;
    bool covers_table() const override { return false; }

    static constexpr Rect AGAIN{370, 520, 220, 56};
    static constexpr Rect MENU{610, 520, 220, 56};
    int focus() const { return focus_.current(); }

  private:
    void activate(int index, ScreenStack& stack);
    bool quits_;
    FocusRing focus_;
    int hovered_ = -1;  // the button under the pointer at its last motion
    bool hovered_seen_ = false;
};
