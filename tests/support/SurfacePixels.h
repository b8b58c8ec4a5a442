#pragma once

#include <SDL.h>

#include "media/Color.h"

// Reads the colour of pixel (x, y) of a surface of any byte-sized format, for tests that check
// what was drawn. Out-of-range coordinates or a null surface give (0, 0, 0, 0).
Color pixel_at(SDL_Surface* surface, int x, int y);
