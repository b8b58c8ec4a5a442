#pragma once

#include <SDL.h>

#include "media/SdlHandles.h"

// Picture scaling: nearest-neighbour for the table's cards and backs, filtered (smooth) for the
// background and the enlarged card. Both return a new surface in the source's pixel format,
// or nullptr when the source or the target size is unusable.
class Scaling {
  public:
    static SurfacePtr scale(SDL_Surface* source, int width, int height);
    static SurfacePtr smooth_scale(SDL_Surface* source, int width, int height);
};
