#pragma once

#include <SDL.h>

#include <filesystem>

#include "media/SdlHandles.h"

// Decodes picture files (PNG) and converts them to the window's pixel format, with or without
// their per-pixel alpha. Any failure (missing, unreadable, damaged, zero-sized, not a PNG, or
// declaring more than 2^27 pixels) gives nullptr.
class ImageLoader {
  public:
    static SurfacePtr load(const std::filesystem::path& path, bool keep_alpha, const SDL_Surface* screen);
    // The picture without its alpha, smooth-scaled to width x height (exactly what load() and
    // Scaling::smooth_scale give together), or nullptr.
    static SurfacePtr load_opaque_fitted(const std::filesystem::path& path, int width, int height,
                                         const SDL_Surface* screen);
};
