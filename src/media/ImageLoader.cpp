#include "media/ImageLoader.h"

#include <SDL_image.h>

#include "media/RegularFile.h"
#include "media/SurfaceLock.h"

namespace {
bool is_byte_mask(Uint32 mask) {
    return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
}

// The 32-bit format with alpha that shares the screen's colour channel layout: the alpha takes
// the byte the screen leaves unused. Falls back to ARGB8888 for any other kind of screen.
Uint32 alpha_format_for(const SDL_Surface* screen) {
    if (screen && screen->format && screen->format->BytesPerPixel == 4) {
        const SDL_PixelFormat* f = screen->format;
        Uint32 alpha = ~(f->Rmask | f->Gmask | f->Bmask);
        if (is_byte_mask(f->Rmask) && is_byte_mask(f->Gmask) && is_byte_mask(f->Bmask) &&
            is_byte_mask(alpha)) {
            Uint32 format = SDL_MasksToPixelFormatEnum(32, f->Rmask, f->Gmask, f->Bmask, alpha);
            if (format != SDL_PIXELFORMAT_UNKNOWN) return format;
        }
    }
    return SDL_PIXELFORMAT_ARGB8888;
}

// Sets every alpha value of a 32-bit surface to opaque, for screens whose format carries alpha.
bool make_opaque(SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (f->Amask == 0) return true;
    if (f->BytesPerPixel != 4) return false;
    SurfaceLock lock(surface);
    if (!lock.ok()) return false;
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) row[x] |= f->Amask;
    }
    return true;
}
}  // namespace

SurfacePtr ImageLoader::load(const std::filesystem::path& path, bool keep_alpha, const SDL_Surface* screen) {
    if (!RegularFile::check(path)) return nullptr;
    SurfacePtr decoded(IMG_Load(path.string().c_str()));
    if (!decoded || decoded->w <= 0 || decoded->h <= 0) return nullptr;

    Uint32 format = keep_alpha                 ? alpha_format_for(screen)
                    : screen && screen->format ? screen->format->format
                                               : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    SurfacePtr converted(SDL_ConvertSurfaceFormat(decoded.get(), format, 0));
    if (!converted || converted->w <= 0 || converted->h <= 0) return nullptr;

    if (keep_alpha) {
        SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_NONE);
        if (!make_opaque(converted.get())) return nullptr;
    }
    return converted;
}
