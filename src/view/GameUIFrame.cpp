// The frame composition of the view, draw_all: the layers in their fixed order, and what is kept
// between frames so that an unchanged table costs one copy. Everything under the running
// animation is composed into a kept frame and redone only when its snapshot changes; with the
// zoom open the zoomed frame is kept too, and a card moving under the zoom redoes only the
// rectangle it covers. Caching off, every frame is drawn from scratch straight onto the window.
// Each frame also notes how it was made, so that the presenter learns which rectangle changed
// since the frame before (the moving card's old and new place) and rescales only that.
#include <algorithm>

#include "app/Settings.h"
#include "media/Drawing.h"
#include "view/GameUI.h"

namespace {
// An empty surface of the window's size and pixel format that copies without blending.
SurfacePtr frame_like(const SDL_Surface* screen) {
    SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, screen->format->BitsPerPixel,
                                                    screen->format->format));
    if (frame) SDL_SetSurfaceBlendMode(frame.get(), SDL_BLENDMODE_NONE);
    return frame;
}

bool same_shape(const SDL_Surface* a, const SDL_Surface* b) {
    return a && b && a->w == b->w && a->h == b->h && a->format->format == b->format->format;
}

bool is_empty(const Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

// The smallest rectangle holding both; an empty one adds nothing.
Rect bounding(const Rect& a, const Rect& b) {
    if (is_empty(a)) return is_empty(b) ? Rect{} : b;
    if (is_empty(b)) return a;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return Rect{x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// The part of `area` that lies on `surface`.
Rect clipped(const Rect& area, const SDL_Surface* surface) {
    const SDL_Rect a = area.sdl();
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect inside;
    if (!SDL_IntersectRect(&a, &whole, &inside)) return Rect{};
    return Rect{inside.x, inside.y, inside.w, inside.h};
}
}  // namespace

void GameUI::forget_kept() {
    texts_.clear();
    pictures_.clear();
    table_frame_.reset();
    table_snapshot_.reset();
    zoom_frame_.reset();
    zoom_frame_snapshot_.reset();
    zoom_look_.reset();
}

// A kept table frame must not depend on what the window held before: the background has to
// replace every pixel. The plain fill does; a picture does when it covers the window and is
// copied without blending or a colour key.
bool GameUI::background_covers_window() {
    if (!screen || !screen->format || screen->format->BytesPerPixel != 4 || screen->format->palette)
        return false;
    SDL_Surface* scaled = pictures_.scaled(background_image, Settings::width, Settings::height, true);
    if (!scaled) return true;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(scaled, &mode);
    return mode == SDL_BLENDMODE_NONE && !SDL_HasColorKey(scaled) && scaled->w >= screen->w &&
           scaled->h >= screen->h;
}

// Brings the kept table frame up to date; false when the table cannot be kept.
bool GameUI::compose_table() {
    if (!background_covers_window()) return false;
    TableSnapshot now = TableSnapshot::of(*this);
    if (same_shape(table_frame_.get(), screen) && table_snapshot_ == now) return true;
    if (!same_shape(table_frame_.get(), screen)) table_frame_ = frame_like(screen);
    if (!table_frame_) return false;
    canvas_ = table_frame_.get();
    draw_table_layers();
    canvas_ = nullptr;
    table_snapshot_ = std::move(now);
    table_version_ = ++compositions_;
    return true;
}

// Brings the kept zoomed frame (the kept table under the zoom overlay) up to date.
bool GameUI::compose_zoom_frame() {
    ZoomSnapshot now = ZoomSnapshot::of(*this);
    if (same_shape(zoom_frame_.get(), screen) && zoom_frame_table_version_ == table_version_ &&
        zoom_frame_snapshot_ == now) {
        return true;
    }
    if (!same_shape(zoom_frame_.get(), screen)) zoom_frame_ = frame_like(screen);
    if (!zoom_frame_ || !Drawing::blit(table_frame_.get(), zoom_frame_.get(), 0, 0)) return false;
    canvas_ = zoom_frame_.get();
    draw_zoom_overlay();
    canvas_ = nullptr;
    zoom_frame_snapshot_ = std::move(now);
    zoom_frame_table_version_ = table_version_;
    zoom_frame_version_ = ++compositions_;
    return true;
}

// A card moving under the open zoom: the kept zoomed frame, except in the rectangle the card
// covers, which is redrawn from the kept table: the card, then the zoom overlay over it. Every
// layer changes a pixel from what lies under it alone, so the rectangle comes out as it would
// in a frame drawn whole.
void GameUI::draw_moving_under_zoom() {
    Drawing::blit(zoom_frame_.get(), screen, 0, 0);
    SDL_Rect area = feed.running_animation()->area().sdl();
    const SDL_Rect whole{0, 0, screen->w, screen->h};
    SDL_Rect covered;
    if (!SDL_IntersectRect(&area, &whole, &covered)) return;
    SDL_Rect to = covered;
    SDL_BlitSurface(table_frame_.get(), &covered, screen, &to);
    SDL_SetClipRect(screen, &covered);
    draw_animating_card();
    draw_zoom_overlay();
    SDL_SetClipRect(screen, nullptr);
}

void GameUI::note_layering(const std::optional<Layering>& now) {
    std::optional<Rect> change;
    if (now && last_layering_ && now->base == last_layering_->base &&
        now->version == last_layering_->version && now->target == last_layering_->target) {
        change = bounding(last_layering_->over, now->over);
    }
    if (!drawn_since_taken_) {
        changed_ = change;
    } else if (changed_ && change) {
        changed_ = bounding(*changed_, *change);
    } else {
        changed_.reset();
    }
    drawn_since_taken_ = true;
    last_layering_ = now;
}

std::optional<Rect> GameUI::take_changed_area() {
    const std::optional<Rect> change = drawn_since_taken_ ? changed_ : std::nullopt;
    drawn_since_taken_ = false;
    changed_.reset();
    return change;
}

bool GameUI::shows_current_frame() const {
    return !feed.running_animation() && last_still_ && last_still_->table == TableSnapshot::of(*this) &&
           last_still_->zoom == ZoomSnapshot::of(*this);
}

void GameUI::draw_all() {
    Animation* const moving_card = feed.running_animation();
    if (moving_card) {
        last_still_.reset();
    } else {
        last_still_ = StillFrame{TableSnapshot::of(*this), ZoomSnapshot::of(*this)};
    }
    if (!caching_enabled) {
        forget_kept();
        draw_table_layers();
        draw_animating_card();
        if (zoom_card) draw_zoom_overlay();
        forget_kept();
        note_layering(std::nullopt);
        return;
    }

    if (!zoom_card) {
        // A closed zoom lets go of its picture; the frame's buffer stays for the next one.
        zoom_look_.reset();
        zoom_frame_snapshot_.reset();
    }
    std::optional<Layering> layering;
    if (compose_table()) {
        const bool moving = moving_card != nullptr;
        const Rect moved = moving ? clipped(moving_card->area(), screen) : Rect{};
        if (zoom_card && compose_zoom_frame()) {
            if (moving) {
                draw_moving_under_zoom();
            } else {
                Drawing::blit(zoom_frame_.get(), screen, 0, 0);
            }
            layering = Layering{zoom_frame_.get(), zoom_frame_version_, screen, moved};
        } else {
            Drawing::blit(table_frame_.get(), screen, 0, 0);
            draw_animating_card();
            if (zoom_card) {
                draw_zoom_overlay();
            } else {
                layering = Layering{table_frame_.get(), table_version_, screen, moved};
            }
        }
    } else {
        table_frame_.reset();
        table_snapshot_.reset();
        draw_table_layers();
        draw_animating_card();
        if (zoom_card) draw_zoom_overlay();
    }
    note_layering(layering);
    texts_.trim();
    pictures_.trim();
}
