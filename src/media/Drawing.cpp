#include "media/Drawing.h"

#include <algorithm>
#include <cmath>

#include "media/SurfaceLock.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
void fill_span(SDL_Surface* target, int x, int y, int width, Uint32 pixel) {
    if (width <= 0) return;
    SDL_Rect row{x, y, width, 1};
    SDL_FillRect(target, &row, pixel);
}

Uint32 map_color(SDL_Surface* target, Color color) {
    return SDL_MapRGBA(target->format, color.r, color.g, color.b, color.a);
}

// How many pixels a rounded corner of `radius` cuts from each end of the row `row` pixels
// away from the nearest horizontal edge: pixel centres outside the circle are left out.
int corner_inset(int row, int radius) {
    if (row >= radius) return 0;
    double dy = radius - (row + 0.5);
    double half = std::sqrt(std::max(0.0, static_cast<double>(radius) * radius - dy * dy));
    return std::max(0, static_cast<int>(std::ceil(radius - half - 0.5)));
}

// The columns [first, last) of row `y` inside `rect` with its corners rounded at `radius`.
struct Span {
    int first = 0;
    int last = 0;
};
Span rounded_span(const Rect& rect, int radius, int y) {
    int row = std::min(y - rect.y, rect.y + rect.h - 1 - y);
    int inset = corner_inset(row, radius);
    return Span{rect.x + inset, rect.x + rect.w - inset};
}

// Rewrites every pixel inside the target's clip rectangle of a 32-bit target with `change`,
// four pixels at a time as an SSE2 vector where the processor has it.
template <typename Change>
void for_each_pixel(SDL_Surface* target, const Change& change) {
    SurfaceLock lock(target);
    if (!lock.ok()) return;
    const SDL_Rect& clip = target->clip_rect;
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch) + clip.x;
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= clip.w; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(at, change(_mm_loadu_si128(at)));
        }
#endif
        for (; x < clip.w; ++x) row[x] = change(row[x]);
    }
}

#ifdef __SSE2__
// Applies `bytes` to four pixels' bytes widened to 16-bit lanes (two pixels per half) and packs
// the result back to bytes.
template <typename Bytes>
__m128i per_byte(__m128i pixels, const Bytes& bytes) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(bytes(_mm_unpacklo_epi8(pixels, zero)), bytes(_mm_unpackhi_epi8(pixels, zero)));
}
#endif

// SDL's per-pixel black overlay of alpha 1..254 on ARGB8888/RGB888: colour bytes d * (255 - a) >> 8,
// the fourth byte (a * 255 >> 8) + (d * (255 - a) >> 8). Bytes are multiplied two at a time in
// 16-bit lanes; a byte times at most 255 never spills into the next lane.
struct PixelAlphaDarkening {
    Uint32 keep;  // 255 - alpha
    Uint32 top;   // (alpha * 255 >> 8) in the fourth byte

    Uint32 operator()(Uint32 p) const {
        Uint32 blue_red = ((p & 0x00FF00FFu) * keep >> 8) & 0x00FF00FFu;
        Uint32 green_top = (((p >> 8) & 0x00FF00FFu) * keep >> 8) & 0x00FF00FFu;
        return (blue_red | green_top << 8) + top;
    }
#ifdef __SSE2__
    __m128i operator()(__m128i pixels) const {
        const __m128i factor = _mm_set1_epi16(static_cast<short>(keep));
        __m128i kept =
            per_byte(pixels, [factor](__m128i v) { return _mm_srli_epi16(_mm_mullo_epi16(v, factor), 8); });
        return _mm_add_epi8(kept, _mm_set1_epi32(static_cast<int>(top)));
    }
#endif
};

// SDL's opaque RGB888 black overlay with surface alpha a on RGB888: each colour byte loses
// ceil(d * a / 256) <= d, so the subtraction never borrows from the next byte; the padding byte
// is kept or cleared as `kept` says.
struct SurfaceAlphaDarkening {
    Uint32 alpha;
    Uint32 kept;  // mask applied last: 0x00FFFFFF clears the padding byte

    Uint32 operator()(Uint32 p) const {
        Uint32 blue_red = (((p & 0x00FF00FFu) * alpha + 0x00FF00FFu) >> 8) & 0x00FF00FFu;
        Uint32 green = (((p >> 8) & 0xFFu) * alpha + 0xFFu) >> 8;
        return (p - blue_red - (green << 8)) & kept;
    }
#ifdef __SSE2__
    __m128i operator()(__m128i pixels) const {
        const __m128i factor = _mm_set1_epi16(static_cast<short>(alpha));
        const __m128i round_up = _mm_set1_epi16(0xFF);
        __m128i loss = per_byte(pixels, [factor, round_up](__m128i v) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, factor), round_up), 8);
        });
        loss = _mm_and_si128(loss, _mm_set1_epi32(0x00FFFFFF));  // the padding byte loses nothing
        return _mm_and_si128(_mm_sub_epi8(pixels, loss), _mm_set1_epi32(static_cast<int>(kept)));
    }
#endif
};

// Copies a target-sized black overlay through SDL itself: the exact answer for pixel layouts
// the direct routines do not cover.
void blit_black_overlay(SDL_Surface* target, Uint32 overlay_format, Uint8 pixel_alpha, Uint8 surface_alpha) {
    SurfacePtr overlay(SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, overlay_format));
    if (!overlay) return;
    SDL_FillRect(overlay.get(), nullptr, SDL_MapRGBA(overlay->format, 0, 0, 0, pixel_alpha));
    SDL_SetSurfaceAlphaMod(overlay.get(), surface_alpha);
    SDL_SetSurfaceBlendMode(overlay.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(overlay.get(), nullptr, target, nullptr);
}
}  // namespace

void Drawing::fill(SDL_Surface* target, const Rect& rect, Color color) {
    if (!target || rect.w <= 0 || rect.h <= 0) return;
    SDL_Rect area = rect.sdl();
    SDL_FillRect(target, &area, map_color(target, color));
}

void Drawing::fill_all(SDL_Surface* target, Color color) {
    if (!target) return;
    SDL_FillRect(target, nullptr, map_color(target, color));
}

void Drawing::outline(SDL_Surface* target, const Rect& rect, int width, Color color) {
    if (!target || width <= 0 || rect.w <= 0 || rect.h <= 0) return;
    // A border wider than the rectangle simply fills it, never more.
    const int band_h = std::min(width, rect.h);
    const int band_w = std::min(width, rect.w);
    fill(target, Rect{rect.x, rect.y, rect.w, band_h}, color);
    fill(target, Rect{rect.x, rect.y + rect.h - band_h, rect.w, band_h}, color);
    fill(target, Rect{rect.x, rect.y + band_h, band_w, rect.h - 2 * band_h}, color);
    fill(target, Rect{rect.x + rect.w - band_w, rect.y + band_h, band_w, rect.h - 2 * band_h}, color);
}

// Row by row: each row of the rounded rectangle minus the row of the rectangle inset by `width`,
// whose corners are rounded at the remaining radius so the band keeps its width along the curve.
void Drawing::rounded_outline(SDL_Surface* target, const Rect& rect, int width, int radius, Color color) {
    if (!target || width <= 0 || rect.w <= 0 || rect.h <= 0) return;
    radius = std::min(radius, std::min(rect.w, rect.h) / 2);
    if (radius <= 0) {
        outline(target, rect, width, color);
        return;
    }
    const Uint32 pixel = map_color(target, color);
    const Rect inner{rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width};
    const bool has_inner = inner.w > 0 && inner.h > 0;
    const int inner_radius =
        has_inner ? std::min(std::max(radius - width, 0), std::min(inner.w, inner.h) / 2) : 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        Span outer = rounded_span(rect, radius, y);
        if (has_inner && y >= inner.y && y < inner.y + inner.h) {
            Span hole = rounded_span(inner, inner_radius, y);
            fill_span(target, outer.first, y, hole.first - outer.first, pixel);
            fill_span(target, hole.last, y, outer.last - hole.last, pixel);
        } else {
            fill_span(target, outer.first, y, outer.last - outer.first, pixel);
        }
    }
}

// Fills, row by row, the pixels whose centres lie in the ellipse inscribed in the target. The
// middle row always spans the full width and every row keeps at least its middle pixel, so the
// shape touches all four edges even for extreme proportions.
void Drawing::fill_ellipse(SDL_Surface* target, Color color) {
    if (!target || target->w <= 0 || target->h <= 0) return;
    const Uint32 pixel = map_color(target, color);
    const double a = target->w / 2.0;
    const double b = target->h / 2.0;
    const int middle_min = (target->h - 1) / 2;
    const int middle_max = target->h / 2;
    const int centre_first = (target->w - 1) / 2;
    for (int y = 0; y < target->h; ++y) {
        int first = 0;
        if (y < middle_min || y > middle_max) {
            double dy = (y + 0.5 - b) / b;
            double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
            first = std::min(centre_first, static_cast<int>(std::ceil(a - half - 0.5)));
        }
        fill_span(target, first, y, target->w - 2 * first, pixel);
    }
}

SurfacePtr Drawing::create_alpha_surface(int width, int height) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                      SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return nullptr;
    SDL_FillRect(surface.get(), nullptr, 0);
    SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_BLEND);
    return surface;
}

bool Drawing::blit(SDL_Surface* source, SDL_Surface* target, int x, int y) {
    if (!source || !target) return false;
    SDL_Rect position{x, y, 0, 0};
    return SDL_BlitSurface(source, nullptr, target, &position) == 0;
}

// SDL 2.26 blends a per-pixel-alpha ARGB8888 source onto ARGB8888/RGB888 with its MMX routine:
// alpha 0 leaves the pixel, alpha 255 copies the source pixel, and otherwise each byte becomes
// (s * a >> 8) + (d * (255 - a) >> 8) -- for black, d * (255 - a) >> 8, and for the fourth byte
// (a * 255 >> 8) + (d * (255 - a) >> 8). Other layouts use other routines and go through SDL.
void Drawing::darken(SDL_Surface* target, Uint8 alpha) {
    if (!target || !target->format) return;
    const Uint32 format = target->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) {
        blit_black_overlay(target, SDL_PIXELFORMAT_ARGB8888, alpha, 255);
        return;
    }
    if (alpha == 0) return;
    if (alpha == 255) {
        SDL_FillRect(target, nullptr, 0xFF000000u);  // the overlay's own pixel, copied
        return;
    }
    for_each_pixel(target, PixelAlphaDarkening{255u - alpha, static_cast<Uint32>(alpha * 255 >> 8) << 24});
}

// For an opaque RGB888 source with a surface alpha onto RGB888, SDL 2.26 computes each colour
// byte as d + ((0 - d) * a >> 8) with an arithmetic shift, i.e. d - ceil(d * a / 256), which
// differs from the per-pixel case (alpha 200 turns 255 into 55 here but into 54 there). The
// padding byte is kept, except that alpha 128 (a dedicated averaging routine) and 255 (a plain
// copy) clear it. Other layouts go through SDL with an overlay in the target's own layout.
void Drawing::darken_surface_alpha(SDL_Surface* target, Uint8 alpha) {
    if (!target || !target->format) return;
    const SDL_PixelFormat* f = target->format;
    if (f->format != SDL_PIXELFORMAT_RGB888) {
        Uint32 overlay_format = f->format;
        if (f->Amask != 0) {
            overlay_format = SDL_MasksToPixelFormatEnum(f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, 0);
            if (overlay_format == SDL_PIXELFORMAT_UNKNOWN) overlay_format = SDL_PIXELFORMAT_RGB888;
        }
        blit_black_overlay(target, overlay_format, 255, alpha);
        return;
    }
    if (alpha == 0) return;
    for_each_pixel(target,
                   SurfaceAlphaDarkening{alpha, alpha == 128 || alpha == 255 ? 0x00FFFFFFu : 0xFFFFFFFFu});
}
