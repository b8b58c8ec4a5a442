#pragma once

#include <SDL.h>

#include <vector>

// Builds the input events a player can cause (mouse presses and releases, pointer motion, wheel
// steps, key presses and releases) and pushes them into SDL's queue. It has no way to make a
// window-close event: the simulated players never quit.
class EventFactory {
  public:
    static SDL_Event mouse_press(int button, int x, int y);
    static SDL_Event mouse_release(int button, int x, int y);
    static SDL_Event mouse_motion(int x, int y);
    static SDL_Event wheel(int steps);
    static SDL_Event key_press(SDL_Keycode key, bool repeat = false);
    static SDL_Event key_release(SDL_Keycode key);

    // Pushes the events in order; false when SDL refused one of them.
    static bool push_all(const std::vector<SDL_Event>& events);
    // Empties SDL's queue of whatever is still waiting in it.
    static void drain();
};
