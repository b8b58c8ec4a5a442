// The zoom overlay layer of the view: the window dimmed, one card enlarged in its middle over a
// white ground with a shadow and a frame, and the closing hint beneath it.
#include <algorithm>

#include "app/Settings.h"
#include "media/Drawing.h"
#include "media/Scaling.h"
#include "view/CardRenderer.h"
#include "view/GameUI.h"

namespace {
constexpr Uint8 ZOOM_DIMMING = 160;
constexpr double SHADOW_INTENSITY = 0.7;
constexpr int MAX_ZOOM_W = static_cast<int>(Settings::width * 0.6);
constexpr int MAX_ZOOM_H = static_cast<int>(Settings::height * 0.7);
constexpr double MAX_GROWTH = 1.6;
constexpr int MIN_ZOOM_SIDE = 64;
constexpr int FACE_W = 420;
constexpr int FACE_H = 600;
constexpr Color BACK_FILL{100, 100, 100};
constexpr Color BACK_LINE{60, 60, 60};
constexpr Color GROUND{255, 255, 255};
constexpr Color FRAME{0, 0, 0};
constexpr int FRAME_WIDTH = 3;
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

// A card back of the zoom's size, for when there is no card-back picture: grey with a frame.
SurfacePtr drawn_back() {
    SurfacePtr back(SDL_CreateRGBSurfaceWithFormat(0, FACE_W, FACE_H, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!back) return nullptr;
    Drawing::fill(back.get(), Rect{0, 0, FACE_W, FACE_H}, BACK_FILL);
    Drawing::outline(back.get(), Rect{12, 12, FACE_W - 24, FACE_H - 24}, 4, BACK_LINE);
    return back;
}

// The card's rectangle on the window: white ground, the picture over it, the frame inside it.
void draw_card_block(SDL_Surface* target, SDL_Surface* shown, const Rect& rect) {
    Drawing::fill(target, rect, GROUND);
    Drawing::blit(shown, target, rect.x, rect.y);
    Drawing::outline(target, rect, FRAME_WIDTH, FRAME);
}

// The block composed once on an opaque surface in the window's pixel format. Nothing under the
// white ground shows through it, so copying it gives the pixels of drawing it in place.
SurfacePtr compose_block(SDL_Surface* shown, const SDL_PixelFormat* format) {
    SurfacePtr block(
        SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, format->BitsPerPixel, format->format));
    if (!block || block->format->palette) return nullptr;
    SDL_SetSurfaceBlendMode(block.get(), SDL_BLENDMODE_NONE);
    draw_card_block(block.get(), shown, Rect{0, 0, shown->w, shown->h});
    return block;
}
}  // namespace

// The enlarged picture, or the drawn face when there is no usable picture. While caching it is
// made once per opened zoom, together with the composed block.
const GameUI::ZoomLook* GameUI::zoom_look() {
    ZoomSnapshot key = ZoomSnapshot::of(*this);
    SDL_Surface* target = canvas();
    if (zoom_look_ && zoom_look_->key == key &&
        (!zoom_look_->block || zoom_look_->block->format->format == target->format->format)) {
        return &*zoom_look_;
    }
    zoom_look_.reset();
    SDL_Surface* picture = zoom_surface ? zoom_surface.get() : zoom_card->image.get();
    SurfacePtr shown = enlarge(picture);
    if (!shown && zoom_shows_back) shown = drawn_back();
    if (!shown && !zoom_shows_back)
        shown = CardRenderer::render_card_surface(*zoom_card, FACE_W, FACE_H, small_font.get());
    if (!shown) return nullptr;
    SurfacePtr block = caching_enabled ? compose_block(shown.get(), target->format) : nullptr;
    SurfacePtr shadow = caching_enabled
                            ? CardRenderer::make_shadow(Rect{0, 0, shown->w, shown->h}, SHADOW_INTENSITY)
                            : nullptr;
    zoom_look_ = ZoomLook{std::move(key), std::move(shown), std::move(block), std::move(shadow)};
    return &*zoom_look_;
}

void GameUI::draw_zoom_overlay() {
    if (!zoom_card) return;
    SDL_Surface* target = canvas();
    Drawing::darken(target, ZOOM_DIMMING);

    const ZoomLook* look = zoom_look();
    if (!look) return;
    const SDL_Surface* shown = look->shown.get();
    const Rect rect{(Settings::width - shown->w) / 2, (Settings::height - shown->h) / 2, shown->w, shown->h};
    if (look->shadow) {
        const Rect shadow_at = CardRenderer::shadow_rect(rect);
        Drawing::blit(look->shadow.get(), target, shadow_at.x, shadow_at.y);
    } else {
        CardRenderer::draw_shadow(target, rect, SHADOW_INTENSITY, 1.0);
    }
    if (look->block) {
        Drawing::blit(look->block.get(), target, rect.x, rect.y);
    } else {
        draw_card_block(target, look->shown.get(), rect);
    }

    if (SDL_Surface* hint = text(small_font, "右键或左键 关闭", HINT_TEXT)) {
        Drawing::blit(hint, target, rect.x + (rect.w - hint->w) / 2, rect.y + rect.h + HINT_GAP);
    }
}
