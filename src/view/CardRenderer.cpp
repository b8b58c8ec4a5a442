/*
 * Paints a card face onto a new alpha surface of its own and lays an elliptical shadow under a
 * rectangle. Surface sizes are raised to at least 1 pixel, so a zero or negative request still has
 * something to draw on. The shadow's geometry comes from shadow_rect alone; make_shadow,
 * draw_shadow and with_shadow agree as long as they get the same rectangle and scale.
 */
#include "view/CardRenderer.h"

#include <algorithm>

#include "media/Drawing.h"
#include "media/Scaling.h"
#include "media/TextRenderer.h"
#include "view/CardCatalogue.h"

namespace {
// Division rounding down, also for negative values (requested sizes may be zero or negative).
int floor_div(int value, int divisor) {
    // C++ division truncates towards zero, so one is taken off when there is a remainder and the
    // signs differ: -3 / 2 gives -1 and becomes -2, while 3 / 2 stays 1.
    return value / divisor - ((value % divisor != 0) && ((value < 0) != (divisor < 0)));
}
}  // namespace

SurfacePtr CardRenderer::render_card_surface(const Card& card, int width, int height, TTF_Font* small_font,
                                             std::optional<Color> color_override) {
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    SurfacePtr surface = Drawing::create_alpha_surface(w, h);
    if (!surface) return surface;
    const bool is_headquarters = card.name == CardCatalogue::HEADQUARTERS;

    if (card.image) {
        SurfacePtr scaled = Scaling::scale(card.image.get(), w, h);
        bool copied = false;
        if (scaled) {
            // Copy the picture's pixels as they are, alpha included, onto the transparent face.
            SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_NONE);
            copied = Drawing::blit(scaled.get(), surface.get(), 0, 0);
        }
        // Reached when either scaling or copying failed. This fallback doesn't use the derived and
        // Headquarters colours, which belong to cards without a picture.
        if (!copied) Drawing::fill_all(surface.get(), color_override.value_or(DEFAULT_FILL));
    } else {
        // Later assignments win: Headquarters, then derived, then the caller's override, then the
        // default.
        Color fill = color_override.value_or(DEFAULT_FILL);
        if (card.derived) fill = DERIVED_FILL;
        if (is_headquarters) fill = HEADQUARTERS_FILL;
        Drawing::fill_all(surface.get(), fill);
    }

    Drawing::rounded_outline(surface.get(), Rect{0, 0, w, h}, 2, 6, Color{0, 0, 0});

    // Tests the requested width, not the raised one: a name first appears at 31 pixels, on
    // pictures as well as on plain fills.
    if (width > 30 && !is_headquarters) {
        SurfacePtr name = TextRenderer::render(small_font, card.name, Color{0, 0, 0});
        if (name) {
            Drawing::blit(name.get(), surface.get(), floor_div(width, 2) - name->w / 2,
                          floor_div(height, 2) - name->h / 2);
        }
    }
    return surface;
}

Rect CardRenderer::shadow_rect(const Rect& rect, double scale) {
    const int w = std::max(1, static_cast<int>(rect.w * 0.9 * scale));
    const int h = std::max(1, static_cast<int>(rect.h * 0.22 * scale));
    // The shadow is centred on the card's bottom edge. A 100 by 160 card at (0, 0) with scale 1
    // gives 90 by 35 at (5, 143), reaching 18 pixels below the card.
    return Rect{rect.x + floor_div(rect.w - w, 2), rect.y + rect.h - h / 2, w, h};
}

Rect CardRenderer::with_shadow(const Rect& rect, double scale) {
    const Rect shadow = shadow_rect(rect, scale);
    const int left = std::min(rect.x, shadow.x);
    const int top = std::min(rect.y, shadow.y);
    const int right = std::max(rect.x + std::max(1, rect.w), shadow.x + shadow.w);
    const int bottom = std::max(rect.y + std::max(1, rect.h), shadow.y + shadow.h);
    // For that same card the result is 100 by 178: the card sets the width and the shadow the
    // bottom.
    return Rect{left, top, right - left, bottom - top};
}

SurfacePtr CardRenderer::make_shadow(const Rect& rect, double intensity, double scale) {
    const Rect area = shadow_rect(rect, scale);
    SurfacePtr shadow = Drawing::create_alpha_surface(area.w, area.h);
    if (!shadow) return nullptr;
    // Intensity 0.5 gives alpha 60. The result has to fit in a Uint8, which holds for intensities
    // from 0 to 2 (240).
    const auto alpha = static_cast<Uint8>(static_cast<int>(intensity * 120));
    Drawing::fill_ellipse(shadow.get(), Color{0, 0, 0, alpha});
    return shadow;
}

void CardRenderer::draw_shadow(SDL_Surface* screen, const Rect& rect, double intensity, double scale) {
    SurfacePtr shadow = make_shadow(rect, intensity, scale);
    const Rect area = shadow_rect(rect, scale);
    if (shadow) Drawing::blit(shadow.get(), screen, area.x, area.y);
}
