#pragma once

#include <SDL.h>

// A colour with components 0 to 255; alpha 255 is opaque.
struct Color {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 255;
    constexpr bool operator==(const Color&) const = default;
    SDL_Color sdl() const { return SDL_Color{r, g, b, a}; }
};
