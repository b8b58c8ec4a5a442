#pragma once

#include <SDL.h>

// Real input events pushed into SDL's queue, the way a player's mouse and keyboard deliver them.
// The events alone serve tests that hand them to the shell directly.
class SdlEvents {
  public:
    static SDL_Event mouse_down(int button, int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = static_cast<Uint8>(button);
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    static SDL_Event key_down(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        return event;
    }
    static void push_click(int button, int x, int y) {
        SDL_Event event = mouse_down(button, x, y);
        SDL_PushEvent(&event);
    }
    static void push_key(SDL_Keycode key) {
        SDL_Event event = key_down(key);
        SDL_PushEvent(&event);
    }
};
