#pragma once

#include <SDL.h>

#include <optional>

#include "app/Rect.h"
#include "media/SdlHandles.h"

// Shows the table's fixed 1200 x 800 frame in a window of any size. While the window's surface is
// exactly that size the table is drawn straight onto it, with no scaling step at all; otherwise
// the table is drawn on a kept frame that is smooth-scaled into the window, its aspect kept, with
// black bars around it. Pointer positions are mapped back into table coordinates the same way.
class TablePresenter {
  public:
    explicit TablePresenter(SDL_Window* window);

    // The size a new window opens at: the table's own size when it fits the usable area of the
    // display, otherwise the largest size of the same aspect that does. A `kept` size (the one
    // the player left the window at) is taken instead, cut down to the usable area.
    static Point opening_size(const std::optional<Point>& kept = std::nullopt);
    // Where a table of the fixed size lies in a window surface of width x height pixels: the
    // largest rectangle of the table's aspect, centred, at least one pixel a side.
    static Rect layout(int width, int height);

    // The surface the next frame is drawn on (always 1200 x 800), or nullptr when the window has
    // no surface to show it on.
    SDL_Surface* frame();
    // Shows the frame drawn since the last call of frame(); false when there was none to show.
    // `changed`: where that frame differs from the one shown before, when known. A scaled window
    // then rescales and shows only the part those pixels reach; unknown, after a change of the
    // window's surface or after a failed present, the whole window is redone.
    bool present(const std::optional<Rect>& changed = std::nullopt);
    // Rewrites the position of a mouse event from window to table coordinates. False when the
    // pointer lies on a bar beside the table: the event is then no input for the table.
    bool map_to_table(SDL_Event& event) const;
    // Whether a window event asks for the frame to be drawn and shown again (shown, exposed,
    // resized, restored).
    static bool needs_repaint(const SDL_WindowEvent& event);
    void toggle_fullscreen();
    // Whether frame() currently hands out the kept frame that present() scales.
    bool scaling() const { return scaled_; }
    // The part of the window surface that the last successful present wrote and showed.
    Rect last_redone() const { return redone_; }

  private:
    // The window surface as it stood at the last whole present, to tell when it was replaced.
    struct Shown {
        const SDL_Surface* surface;
        int w;
        int h;
        Uint32 format;
        bool operator==(const Shown&) const = default;
    };
    Shown describe() const;
    void present_whole();

    SDL_Window* window_;
    SurfacePtr table_;
    SDL_Surface* window_surface_ = nullptr;
    bool scaled_ = false;
    // What the scaled window shows is the table frame as it was at the last present, when set.
    std::optional<Shown> shown_;
    Rect redone_;
};
