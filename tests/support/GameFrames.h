#pragma once

// Driving the headless game frame by frame: one frame, an event then a frame, and frames until a
// condition holds, a few milliseconds apart so that what a network link's thread brings shows up
// between them.
#include <SDL.h>

#include <functional>

#include "support/TestGame.h"

namespace game_frames {

inline void frame(TestGame& test) {
    test->update();
    test->draw();
}

inline void send(TestGame& test, const SDL_Event& event) {
    test->handle_event(event);
    frame(test);
}

// Frames until `done` or `limit` frames; whether `done` holds at the end.
inline bool frames_until(TestGame& test, const std::function<bool()>& done, int limit = 3000) {
    for (int i = 0; i < limit && !done(); ++i) {
        frame(test);
        SDL_Delay(2);
    }
    return done();
}

}  // namespace game_frames
