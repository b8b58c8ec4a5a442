#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <vector>

#include "screens/ModalScreen.h"
#include "screens/ScreenRequest.h"

class ScreenPainter;

// The screens over the table, bottom first. Pushes, pops and the shell's requests are queued
// while events are handled and applied together by apply(), between frames, so that no screen
// disappears while its own event handler runs and a frame always shows one settled stack.
class ScreenStack {
  public:
    // Queued: `screen` goes on top at the next apply().
    void push(std::unique_ptr<ModalScreen> screen);
    // Queued: the top screen goes at the next apply().
    void pop();
    // Queued: every screen goes at the next apply().
    void clear();
    // Queued: the shell receives `request` from take_requests() after the next apply().
    void request(ScreenRequest request);

    // Gives the event to the top screen; true when it used it up.
    bool handle(const SDL_Event& event);
    // Gives each screen its step() for this frame.
    void step();
    // Applies the queued changes in their order; true when the stack or a request changed.
    bool apply();
    // The requests applied since the last call, oldest first.
    std::vector<ScreenRequest> take_requests();

    // Paints every screen from the lowest one that hides the table upwards.
    void paint(ScreenPainter& painter);

    bool empty() const { return screens_.empty(); }
    std::size_t size() const { return screens_.size(); }
    ModalScreen* top() const { return screens_.empty() ? nullptr : screens_.back().get(); }
    // True when some screen on the stack hides the whole table.
    bool covers_table() const;
    // True once after anything a screen shows may have changed: an event it used, an applied change.
    bool take_changed();
    // Whether a screen of type T is on the stack (queued ones not counted).
    template <typename T>
    bool holds() const {
        for (const auto& screen : screens_)
            if (dynamic_cast<const T*>(screen.get())) return true;
        return false;
    }

  private:
    struct Change {
        enum class Kind { Push, Pop, Clear, Request } kind;
        std::unique_ptr<ModalScreen> screen;
        ScreenRequest request;
    };
    std::vector<std::unique_ptr<ModalScreen>> screens_;
    std::deque<Change> queued_;
    std::vector<ScreenRequest> requests_;
    bool changed_ = false;
};
