#include "media/Scaling.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/Resampler.h"
#include "media/SurfaceLock.h"

namespace {
bool is_byte_mask(Uint32 mask) {
    return mask == 0 || mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
}

// Whether every channel of the format is one whole byte of a 32-bit pixel, so the filter can
// treat the four bytes alike without knowing which is which.
bool has_byte_channels(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && is_byte_mask(f->Rmask) && is_byte_mask(f->Gmask) &&
           is_byte_mask(f->Bmask) && is_byte_mask(f->Amask);
}

SurfacePtr create_like(const SDL_Surface* source, int width, int height) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, source->format->format));
}

// Gives the scaled copy the source's blend mode, surface alpha, colour modulation and colour key.
void copy_settings(SDL_Surface* source, SDL_Surface* result) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    if (SDL_GetSurfaceBlendMode(source, &mode) == 0) SDL_SetSurfaceBlendMode(result, mode);
    Uint8 alpha = 255;
    if (SDL_GetSurfaceAlphaMod(source, &alpha) == 0) SDL_SetSurfaceAlphaMod(result, alpha);
    Uint8 r = 255, g = 255, b = 255;
    if (SDL_GetSurfaceColorMod(source, &r, &g, &b) == 0) SDL_SetSurfaceColorMod(result, r, g, b);
    Uint32 key = 0;
    if (SDL_HasColorKey(source) && SDL_GetColorKey(source, &key) == 0) SDL_SetColorKey(result, SDL_TRUE, key);
}

// Runs a 32-bit scaler on a source of any pixel format: other formats go through ARGB8888 and the
// result is converted back, so the caller always gets the source's own format.
template <typename Scale32>
SurfacePtr scale_any_format(SDL_Surface* source, int width, int height, bool needs_byte_channels,
                            Scale32 scale32) {
    if (!source || !source->format || width < 1 || height < 1 || source->w < 1 || source->h < 1)
        return nullptr;
    bool direct =
        needs_byte_channels ? has_byte_channels(source->format) : source->format->BytesPerPixel == 4;
    SurfacePtr result;
    if (direct) {
        result = scale32(source, width, height);
    } else {
        SurfacePtr wide(SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0));
        if (!wide) return nullptr;
        SurfacePtr scaled = scale32(wide.get(), width, height);
        if (!scaled) return nullptr;
        result.reset(SDL_ConvertSurface(scaled.get(), source->format, 0));
    }
    if (result) copy_settings(source, result.get());
    return result;
}

SurfacePtr nearest32(SDL_Surface* source, int width, int height) {
    SurfacePtr result = create_like(source, width, height);
    if (!result) return nullptr;
    SurfaceLock src_lock(source);
    SurfaceLock dst_lock(result.get());
    if (!src_lock.ok() || !dst_lock.ok()) return nullptr;

    // Each target column and row samples the source pixel whose span holds its left/top edge.
    std::vector<int> columns(width);
    for (int x = 0; x < width; ++x) columns[x] = static_cast<int>(std::int64_t{x} * source->w / width);
    const auto* src = static_cast<const Uint8*>(source->pixels);
    auto* dst = static_cast<Uint8*>(result->pixels);
    for (int y = 0; y < height; ++y) {
        int sy = static_cast<int>(std::int64_t{y} * source->h / height);
        const auto* in = reinterpret_cast<const Uint32*>(src + sy * source->pitch);
        auto* out = reinterpret_cast<Uint32*>(dst + y * result->pitch);
        for (int x = 0; x < width; ++x) out[x] = in[columns[x]];
    }
    return result;
}

SurfacePtr smooth32(SDL_Surface* source, int width, int height) {
    SurfacePtr result = create_like(source, width, height);
    if (!result) return nullptr;
    SurfaceLock src_lock(source);
    SurfaceLock dst_lock(result.get());
    if (!src_lock.ok() || !dst_lock.ok()) return nullptr;
    Resampler::resample(
        Resampler::Image{static_cast<Uint8*>(source->pixels), source->w, source->h, source->pitch},
        Resampler::Image{static_cast<Uint8*>(result->pixels), result->w, result->h, result->pitch});
    return result;
}
}  // namespace

SurfacePtr Scaling::scale(SDL_Surface* source, int width, int height) {
    return scale_any_format(source, width, height, false, nearest32);
}

SurfacePtr Scaling::smooth_scale(SDL_Surface* source, int width, int height) {
    return scale_any_format(source, width, height, true, smooth32);
}
