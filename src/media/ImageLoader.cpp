#include "media/ImageLoader.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/RegularFile.h"
#include "media/Scaling.h"
#include "media/SurfaceLock.h"

namespace {
// The largest picture decoded: 2^27 pixels (512 MB at 32 bits), no side over 32768.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 27;
constexpr std::uint32_t MAX_SIDE = 32768;

std::uint32_t big_endian_at(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Whether the file is a PNG whose header declares a size that can be held. The decoder allocates
// the whole picture before it reads a pixel, so a file of a few hundred bytes declaring 60000 x
// 60000 pixels would take 14 GB and minutes before failing on its missing data.
bool is_png_of_sane_size(const std::filesystem::path& path) {
    unsigned char header[24] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        SDL_SetError("not a PNG picture: %s", path.string().c_str());
        return false;
    }
    // The PNG signature, then the header chunk (its length, "IHDR", width, height).
    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), header) ||
        std::memcmp(header + 12, "IHDR", 4) != 0) {
        SDL_SetError("not a PNG picture: %s", path.string().c_str());
        return false;
    }
    const std::uint32_t width = big_endian_at(header + 16);
    const std::uint32_t height = big_endian_at(header + 20);
    if (width > MAX_SIDE || height > MAX_SIDE || std::uint64_t{width} * height > MAX_PIXELS) {
        SDL_SetError("picture too large (%u x %u): %s", width, height, path.string().c_str());
        return false;
    }
    return true;
}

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

SurfacePtr decode(const std::filesystem::path& path) {
    if (!RegularFile::check(path) || !is_png_of_sane_size(path)) return nullptr;
    SurfacePtr decoded(IMG_Load(path.string().c_str()));
    if (!decoded || decoded->w <= 0 || decoded->h <= 0) return nullptr;
    return decoded;
}

// Converts a decoded picture to the screen's format (with the alpha layout for keep_alpha) and
// sets its blending.
SurfacePtr convert(SDL_Surface* decoded, bool keep_alpha, const SDL_Surface* screen) {
    Uint32 format = keep_alpha                 ? alpha_format_for(screen)
                    : screen && screen->format ? screen->format->format
                                               : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    SurfacePtr converted(SDL_ConvertSurfaceFormat(decoded, format, 0));
    if (!converted || converted->w <= 0 || converted->h <= 0) return nullptr;

    if (keep_alpha) {
        SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_NONE);
        if (!make_opaque(converted.get())) return nullptr;
    }
    return converted;
}

// Whether every channel of the format is one whole byte of a 32-bit pixel.
bool has_byte_channels(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && is_byte_mask(f->Rmask) && is_byte_mask(f->Gmask) &&
           is_byte_mask(f->Bmask) && (f->Amask == 0 || is_byte_mask(f->Amask));
}
}  // namespace

SurfacePtr ImageLoader::load(const std::filesystem::path& path, bool keep_alpha, const SDL_Surface* screen) {
    SurfacePtr decoded = decode(path);
    return decoded ? convert(decoded.get(), keep_alpha, screen) : nullptr;
}

SurfacePtr ImageLoader::load_opaque_fitted(const std::filesystem::path& path, int width, int height,
                                           const SDL_Surface* screen) {
    return finish_fitting(decode_for_fitting(path, width, height), width, height, screen);
}

SurfacePtr ImageLoader::decode_for_fitting(const std::filesystem::path& path, int width, int height) {
    SurfacePtr decoded = decode(path);
    if (!decoded || (decoded->w == width && decoded->h == height)) return decoded;
    // The filter treats the four bytes of a pixel alike and converting only moves bytes, so a
    // picture of byte channels is scaled first and converted at the smaller size: the same
    // pixels as converting first, with less to convert and one large buffer fewer.
    if (has_byte_channels(decoded->format)) return Scaling::smooth_scale(decoded.get(), width, height);
    return decoded;
}

SurfacePtr ImageLoader::finish_fitting(SurfacePtr decoded, int width, int height, const SDL_Surface* screen) {
    if (!decoded) return nullptr;
    SurfacePtr converted = convert(decoded.get(), false, screen);
    decoded.reset();
    if (!converted || (converted->w == width && converted->h == height)) return converted;
    return Scaling::smooth_scale(converted.get(), width, height);
}
