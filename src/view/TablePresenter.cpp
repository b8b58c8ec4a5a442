/*
 * Fits a fixed-size table frame into a window of another size and turns mouse positions back into
 * table coordinates. frame() comes first: it picks the surface to draw on and sets window_surface_
 * and scaled_, which present() reads. When scaling, present() redoes either the whole window or
 * just the changed part, and shown_ tells it whether the window still holds the previous frame.
 * layout() alone decides where the table lies, so drawing and pointer mapping agree.
 */
#include "view/TablePresenter.h"

#include <algorithm>
#include <cmath>

#include "app/Settings.h"
#include "media/Resampler.h"
#include "media/SurfaceLock.h"

namespace {
constexpr Uint8 BAR_GREY = 0;

// A driver without a screen of its own (the headless tests' dummy driver) reports a made-up
// display; the table keeps its own size there.
bool has_real_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0;
}
}  // namespace

TablePresenter::TablePresenter(SDL_Window* window) : window_(window) {}

Point TablePresenter::opening_size(const std::optional<Point>& kept) {
    SDL_Rect usable{0, 0, 0, 0};
    // Asks only display 0. A failed query or an empty area counts as no bound.
    const bool bounded =
        has_real_display() && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (kept) {
        if (!bounded) return *kept;
        return Point{std::min(kept->x, usable.w), std::min(kept->y, usable.h)};
    }
    if (!bounded || (usable.w >= Settings::width && usable.h >= Settings::height)) {
        return Point{Settings::width, Settings::height};
    }
    // A usable area of 1280 x 720 is too low for the table, so this gives 1080 x 720; the centring
    // offset is not needed.
    const Rect fitted = layout(usable.w, usable.h);
    return Point{fitted.w, fitted.h};
}

Rect TablePresenter::layout(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // Compared in integers: the table fills the width when width / height <= 1200 / 800.
    int w = width;
    int h = height;
    if (static_cast<long long>(width) * Settings::height <=
        static_cast<long long>(height) * Settings::width) {
        // 600 x 600 comes here: h = 600 * 800 / 1200 = 400, with 100 left above and below.
        h = static_cast<int>(static_cast<long long>(width) * Settings::height / Settings::width);
    } else {
        w = static_cast<int>(static_cast<long long>(height) * Settings::width / Settings::height);
    }
    // Integer division can reach 0 (a 1 x 1 window gives h = 0), and map_to_table() divides by
    // these sides.
    w = std::max(1, w);
    h = std::max(1, h);
    return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

SDL_Surface* TablePresenter::frame() {
    // Fetched anew for every frame, because SDL replaces the surface when the window is resized
    // and the old pointer is then invalid.
    window_surface_ = SDL_GetWindowSurface(window_);
    if (!window_surface_ || !window_surface_->format) {
        window_surface_ = nullptr;
        shown_.reset();
        return nullptr;
    }
    scaled_ = window_surface_->w != Settings::width || window_surface_->h != Settings::height;
    if (!scaled_) {
        // Drawing straight onto the window overwrites the scaled picture, so the next scaled
        // present has to be a whole one.
        shown_.reset();
        return window_surface_;
    }
    // The kept frame shares the window's pixel format, so it can be resampled without conversion.
    // A resize alone does not replace it, as its own size is fixed.
    if (!table_ || table_->format->format != window_surface_->format->format) {
        table_.reset(SDL_CreateRGBSurfaceWithFormat(0, Settings::width, Settings::height,
                                                    window_surface_->format->BitsPerPixel,
                                                    window_surface_->format->format));
        shown_.reset();
    }
    return table_.get();
}

TablePresenter::Shown TablePresenter::describe() const {
    // Needs a non-null window_surface_. Size and format are recorded too, since a new surface may
    // reuse the old address.
    return Shown{window_surface_, window_surface_->w, window_surface_->h, window_surface_->format->format};
}

// Bars and the whole table scaled between them.
void TablePresenter::present_whole() {
    SDL_Surface* target = window_surface_;
    const Rect shown = layout(target->w, target->h);
    const Uint32 bar = SDL_MapRGB(target->format, BAR_GREY, BAR_GREY, BAR_GREY);
    // Top, bottom, left, right. In a 600 x 600 window the first two are 600 x 100 and the side
    // bars have no width, so they are skipped below.
    const SDL_Rect bars[] = {
        {0, 0, target->w, shown.y},
        {0, shown.y + shown.h, target->w, target->h - shown.y - shown.h},
        {0, shown.y, shown.x, shown.h},
        {shown.x + shown.w, shown.y, target->w - shown.x - shown.w, shown.h},
    };
    for (const SDL_Rect& area : bars) {
        if (area.w > 0 && area.h > 0) SDL_FillRect(target, &area, bar);
    }
    if (target->format->BytesPerPixel == 4) {
        SurfaceLock from(table_.get());
        SurfaceLock to(target);
        if (from.ok() && to.ok()) {
            // Worked out under the lock, as pixels is only valid then. With the window's own
            // pitch, each row step lands on the table's next row and skips the bars.
            auto* origin = static_cast<Uint8*>(target->pixels) + shown.y * target->pitch + shown.x * 4;
            Resampler::resample(
                Resampler::Image{static_cast<Uint8*>(table_->pixels), table_->w, table_->h, table_->pitch},
                Resampler::Image{origin, shown.w, shown.h, target->pitch});
        }
    } else {
        SDL_Rect area = shown.sdl();
        SDL_BlitScaled(table_.get(), nullptr, target, &area);
    }
}

bool TablePresenter::present(const std::optional<Rect>& changed) {
    if (!window_surface_) return false;
    SDL_Surface* target = window_surface_;
    redone_ = Rect{};
    if (!scaled_ || !table_) {
        if (SDL_UpdateWindowSurface(window_) != 0) return false;
        redone_ = Rect{0, 0, target->w, target->h};
        return true;
    }
    // The window must still hold the last frame on the same surface; otherwise pixels outside the
    // changed part would be stale.
    const bool in_part = changed && shown_ && *shown_ == describe() && target->format->BytesPerPixel == 4;
    shown_.reset();  // set again once the window shows the frame
    if (!in_part) {
        present_whole();
        if (SDL_UpdateWindowSurface(window_) != 0) return false;
        shown_ = describe();
        redone_ = Rect{0, 0, target->w, target->h};
        return true;
    }
    const Rect shown = layout(target->w, target->h);
    // The result is relative to the table's area, not the window, hence the offset added to band
    // below.
    const Rect part = Resampler::reach(table_->w, table_->h, shown.w, shown.h, *changed);
    if (part.w > 0 && part.h > 0) {
        SurfaceLock from(table_.get());
        SurfaceLock to(target);
        if (!from.ok() || !to.ok()) return false;
        auto* origin = static_cast<Uint8*>(target->pixels) + shown.y * target->pitch + shown.x * 4;
        Resampler::resample(
            Resampler::Image{static_cast<Uint8*>(table_->pixels), table_->w, table_->h, table_->pitch},
            Resampler::Image{origin, shown.w, shown.h, target->pitch}, part);
        const SDL_Rect band{shown.x + part.x, shown.y + part.y, part.w, part.h};
        if (SDL_UpdateWindowSurfaceRects(window_, &band, 1) != 0) return false;
        redone_ = Rect{band.x, band.y, band.w, band.h};
    }
    // Also reached when the change touches no window pixel: the window then already matches the
    // frame.
    shown_ = describe();
    return true;
}

bool TablePresenter::map_to_table(SDL_Event& event) const {
    // These point into the event itself, so the position is rewritten in place; a motion's xrel
    // and yrel stay in window units.
    Sint32* x = nullptr;
    Sint32* y = nullptr;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            x = &event.button.x;
            y = &event.button.y;
            break;
        case SDL_MOUSEMOTION:
            x = &event.motion.x;
            y = &event.motion.y;
            break;
        default:
            return true;
    }
    int points_w = 0;
    int points_h = 0;
    int pixels_w = 0;
    int pixels_h = 0;
    SDL_GetWindowSize(window_, &points_w, &points_h);
    SDL_GetWindowSizeInPixels(window_, &pixels_w, &pixels_h);
    // Without usable sizes the event passes through unmapped, which also keeps the divisions below
    // from dividing by zero.
    if (points_w <= 0 || points_h <= 0 || pixels_w <= 0 || pixels_h <= 0) return true;
    if (pixels_w == Settings::width && pixels_h == Settings::height && points_w == pixels_w &&
        points_h == pixels_h) {
        return true;  // the table is the window
    }
    // Window points to pixels (they differ on high-density displays), then pixels to table.
    const double px = (*x + 0.5) * pixels_w / points_w;
    // The added half aims at the middle of the point. In a 600 x 600 window of equal points and
    // pixels, y = 300 gives py = 300.5; the table starts at 100 and is 400 high, so y becomes
    // floor(200.5 * 800 / 400) = 401.
    const double py = (*y + 0.5) * pixels_h / points_h;
    const Rect shown = layout(pixels_w, pixels_h);
    // Right and bottom edges are exclusive. The event keeps its window position when refused.
    if (px < shown.x || py < shown.y || px >= shown.x + shown.w || py >= shown.y + shown.h) return false;
    *x = std::clamp(static_cast<int>(std::floor((px - shown.x) * Settings::width / shown.w)), 0,
                    Settings::width - 1);
    *y = std::clamp(static_cast<int>(std::floor((py - shown.y) * Settings::height / shown.h)), 0,
                    Settings::height - 1);
    return true;
}

bool TablePresenter::needs_repaint(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

void TablePresenter::toggle_fullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test recognises both fullscreen
    // modes.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}
