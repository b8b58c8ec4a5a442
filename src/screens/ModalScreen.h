#pragma once

#include <SDL.h>

class ScreenStack;
class ScreenPainter;

// One modal screen over the table: the start screen, the rules page, the hand-over curtain, the
// end screen's choices. A screen owns its click zones and keys; while it is on top of the stack
// it sees each input event first. It changes what is shown only by queueing changes on the stack,
// which the shell applies between frames, and it never changes the match.
class ModalScreen {
  public:
    virtual ~ModalScreen() = default;

    // Takes one input event (mouse positions already in table coordinates); true when the
    // event was used up here. A modal screen uses up every mouse and key event but the program's
    // own keys, which it leaves to the shell.
    virtual bool handle(const SDL_Event& event, ScreenStack& stack) = 0;
    // Called once a frame, before the stack's changes are applied, for what goes on without
    // input (a connection under way); true when what the screen shows changed.
    virtual bool step(ScreenStack&) { return false; }
    // Paints the screen over what is already on `painter`'s target.
    virtual void paint(ScreenPainter& painter) = 0;
    // True when the screen hides the whole table, so that nothing of a hand shows through it.
    virtual bool covers_table() const { return true; }
};
