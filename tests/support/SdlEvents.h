#pragma once

#include <SDL.h>

// Real input events pushed into SDL's queue, the way a player's mouse and keyboard deliver them.
class SdlEvents {
  public:
    static void push_click(int button, int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = static_cast<Uint8>(button);
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    static void push_key(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
};
