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
    // load_opaque_fitted in two halves. The first touches no window and may run on any thread
    // once IMG_Init has run: the decoded picture, already scaled when its format allows.
    static SurfacePtr decode_for_fitting(const std::filesystem::path& path, int width, int height);
    // The second: what decode_for_fitting gave, converted for the screen and scaled if it was not.
    static SurfacePtr finish_fitting(SurfacePtr decoded, int width, int height, const SDL_Surface* screen);
};
