#pragma once

#include <SDL.h>

#include "app/Rect.h"
#include "media/Color.h"
#include "media/SdlHandles.h"

// Drawing primitives beyond SDL's own: fills, outlines drawn inside their rectangle (optionally
// with rounded corners), filled ellipses, alpha surfaces and copies. Every operation is clipped
// to its target and never fails loudly; copies report whether they succeeded.
class Drawing {
  public:
    // Plain fill of a rectangle (the colour's alpha is written as is into alpha surfaces).
    static void fill(SDL_Surface* target, const Rect& rect, Color color);
    static void fill_all(SDL_Surface* target, Color color);
    // An outline of `width` pixels lying inside `rect`.
    static void outline(SDL_Surface* target, const Rect& rect, int width, Color color);
    // The same with the outer corners rounded at `radius`.
    static void rounded_outline(SDL_Surface* target, const Rect& rect, int width, int radius, Color color);
    // A filled ellipse touching all four edges of `target`, in `color` including its alpha.
    static void fill_ellipse(SDL_Surface* target, Color color);
    // A new surface with per-pixel alpha, fully transparent.
    static SurfacePtr create_alpha_surface(int width, int height);
    // Copies `source` with its top-left corner at (x, y), blending by the source's alpha.
    static bool blit(SDL_Surface* source, SDL_Surface* target, int x, int y);
    // Lays black of the given opacity over the whole target (within its clip rectangle), giving
    // exactly the pixels of copying a target-sized surface with per-pixel alpha filled with
    // (0, 0, 0, alpha): the zoom's dimming.
    static void darken(SDL_Surface* target, Uint8 alpha);
    // The same for an opaque black surface without per-pixel alpha, in the target's channel
    // layout, copied with a whole-surface alpha: the victory screen. SDL rounds this case
    // differently from the per-pixel one, so the two are not interchangeable.
    static void darken_surface_alpha(SDL_Surface* target, Uint8 alpha);
};
