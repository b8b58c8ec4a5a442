// The zoom overlay layer of the view: the window dimmed, one card enlarged in its middle over a
// white ground with a shadow and a frame, and the closing hint beneath it.
#include <algorithm>
#include <optional>

#include "app/Settings.h"
#include "media/Drawing.h"
#include "media/Scaling.h"
#include "media/TextRenderer.h"
#include "view/CardRenderer.h"
#include "view/GameUI.h"

namespace {
constexpr Uint8 ZOOM_DIMMING = 160;
constexpr int MAX_ZOOM_W = static_cast<int>(Settings::width * 0.6);
constexpr int MAX_ZOOM_H = static_cast<int>(Settings::height * 0.7);
constexpr double MAX_GROWTH = 1.6;
constexpr int MIN_ZOOM_SIDE = 64;
constexpr int FACE_W = 420;
constexpr int FACE_H = 600;
constexpr Color HINT_TEXT{220, 220, 220};
constexpr int HINT_GAP = 10;

// The picture fitted into 720 x 560 with its aspect ratio kept, grown at most 1.6 times and never
// under 64 pixels a side, smooth-scaled; nullptr when the picture can't be measured or scaled.
SurfacePtr enlarge(SDL_Surface* picture) {
    if (!picture || picture->w <= 0 || picture->h <= 0) return nullptr;
    const double scale = std::min({static_cast<double>(MAX_ZOOM_W) / picture->w,
                                   static_cast<double>(MAX_ZOOM_H) / picture->h, MAX_GROWTH});
    const int width = std::max(MIN_ZOOM_SIDE, static_cast<int>(picture->w * scale));
    const int height = std::max(MIN_ZOOM_SIDE, static_cast<int>(picture->h * scale));
    return Scaling::smooth_scale(picture, width, height);
}
}  // namespace

void GameUI::draw_zoom_overlay() {
    if (!zoom_card) return;
    Drawing::darken(screen, ZOOM_DIMMING);

    SDL_Surface* picture = zoom_surface ? zoom_surface.get() : zoom_card->image.get();
    SurfacePtr shown = enlarge(picture);
    if (!shown) shown = CardRenderer::render_card_surface(*zoom_card, FACE_W, FACE_H, small_font.get());
    if (!shown) return;

    const Rect rect{(Settings::width - shown->w) / 2, (Settings::height - shown->h) / 2, shown->w, shown->h};
    CardRenderer::draw_shadow(screen, rect, 0.7, 1.0);
    Drawing::fill(screen, rect, Color{255, 255, 255});
    Drawing::blit(shown.get(), screen, rect.x, rect.y);
    Drawing::outline(screen, rect, 3, Color{0, 0, 0});

    SurfacePtr hint = TextRenderer::render(small_font.get(), "右键或左键 关闭", HINT_TEXT);
    if (hint) Drawing::blit(hint.get(), screen, rect.x + (rect.w - hint->w) / 2, rect.y + rect.h + HINT_GAP);
}
