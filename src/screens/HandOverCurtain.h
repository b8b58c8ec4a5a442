#pragma once

#include <string>

#include "screens/ModalScreen.h"

// The curtain between two people at one table: it hides the whole table, both hands included,
// and names the player who sits down next. A click, Enter or Space lifts it.
class HandOverCurtain : public ModalScreen {
  public:
    explicit HandOverCurtain(std::string next_player) : next_player_(std::move(next_player)) {}

    bool handle(const SDL_Event& event, ScreenStack& stack) override;
    void paint(ScreenPainter& painter) override;

    // The line the curtain shows.
    std::string line() const { return "请 " + next_player_ + " 就座 — 点击或按 Enter 继续"; }

  private:
    std::string next_player_;
};
