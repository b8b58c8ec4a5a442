/*
 * Fills in SDL event structures by hand and feeds them to SDL's own queue, so the game reads them
 * as it reads real input. A release is built from the matching press, with its type and state
 * changed. When a push is refused, the events before it stay queued until they are read or
 * drained.
 */
#include "sim/EventFactory.h"

SDL_Event EventFactory::mouse_press(int button, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = static_cast<Uint8>(button);
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event EventFactory::mouse_release(int button, int x, int y) {
    SDL_Event event = mouse_press(button, x, y);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    return event;
}

SDL_Event EventFactory::mouse_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event EventFactory::wheel(int steps) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = steps;
    return event;
}

SDL_Event EventFactory::key_press(SDL_Keycode key, bool repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    // Looked up in the current key map, so a key it lacks gets SDL_SCANCODE_UNKNOWN.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return event;
}

SDL_Event EventFactory::key_release(SDL_Keycode key) {
    SDL_Event event = key_press(key);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

bool EventFactory::push_all(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) {
        if (event.type == SDL_QUIT) return false;  // never: quitting would end the test process
        if (SDL_PushEvent(&event) != 1) return false;
    }
    return true;
}

void EventFactory::drain() {
    // Pumping first brings pending system input into the queue, so that the flush removes it as
    // well.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
