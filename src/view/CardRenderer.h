#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <optional>

#include "app/Rect.h"
#include "media/Color.h"
#include "media/SdlHandles.h"
#include "view/Card.h"

// The two drawing operations that moving and enlarged cards share: a card face of any size
// (picture or coloured fill, rounded outline, name) built as a separate alpha surface, and a soft
// elliptical drop shadow laid under a rectangle. Both are stateless.
class CardRenderer {
  public:
    static SurfacePtr render_card_surface(const Card& card, int width, int height, TTF_Font* small_font,
                                          std::optional<Color> color_override = std::nullopt);
    static void draw_shadow(SDL_Surface* screen, const Rect& rect, double intensity = 0.6,
                            double scale = 1.0);
    // The shadow draw_shadow lays, as a surface to copy to shadow_rect(rect, scale).
    static SurfacePtr make_shadow(const Rect& rect, double intensity = 0.6, double scale = 1.0);
    // The rectangle draw_shadow covers for a card at `rect`.
    static Rect shadow_rect(const Rect& rect, double scale = 1.0);
    // The smallest rectangle holding a card face at `rect` and its shadow.
    static Rect with_shadow(const Rect& rect, double scale = 1.0);

    static constexpr Color DEFAULT_FILL{255, 255, 200};
    static constexpr Color DERIVED_FILL{200, 200, 255};
    static constexpr Color HEADQUARTERS_FILL{255, 200, 200};
};

inline SurfacePtr render_card_surface(const Card& card, int width, int height, TTF_Font* small_font,
                                      std::optional<Color> color_override = std::nullopt) {
    return CardRenderer::render_card_surface(card, width, height, small_font, color_override);
}
inline void draw_shadow(SDL_Surface* screen, const Rect& rect, double intensity = 0.6, double scale = 1.0) {
    CardRenderer::draw_shadow(screen, rect, intensity, scale);
}
