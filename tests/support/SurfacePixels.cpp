/*
 * Turns the raw bytes of one pixel into a Color: the coordinates are checked first, the surface
 * stays locked while its memory is read, and a failed lock gives the same all-zero colour as a bad
 * coordinate.
 */
#include "support/SurfacePixels.h"

#include <cstring>

#include "media/SurfaceLock.h"

Color pixel_at(SDL_Surface* surface, int x, int y) {
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return Color{0, 0, 0, 0};
    SurfaceLock lock(surface);
    if (!lock.ok()) return Color{0, 0, 0, 0};
    const int bytes = surface->format->BytesPerPixel;
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytes;
    Uint32 raw = 0;
    switch (bytes) {
        case 1:
            raw = *at;
            break;
        case 2:
            raw = *reinterpret_cast<const Uint16*>(at);
            break;
        case 3:
            // Three bytes fit no integer type, so the value is assembled in the machine's byte
            // order.
            raw = SDL_BYTEORDER == SDL_LIL_ENDIAN ? at[0] | at[1] << 8 | at[2] << 16
                                                  : at[0] << 16 | at[1] << 8 | at[2];
            break;
        default:
            std::memcpy(&raw, at, sizeof raw);
            break;
    }
    Color color;
    SDL_GetRGBA(raw, surface->format, &color.r, &color.g, &color.b, &color.a);
    return color;
}
