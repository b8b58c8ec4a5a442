#pragma once

#include <SDL.h>

// A rectangle of whole window pixels. A point lies inside when it is on the left or top edge
// or between the edges; the right and bottom edges belong to the neighbour.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    constexpr bool contains(int px, int py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    constexpr bool operator==(const Rect&) const = default;
    SDL_Rect sdl() const { return SDL_Rect{x, y, w, h}; }
};

// A window position, such as the pointer at a click.
struct Point {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const Point&) const = default;
};
