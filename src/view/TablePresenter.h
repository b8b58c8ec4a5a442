#pragma once

#include <SDL.h>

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
    // display, otherwise the largest size of the same aspect that does.
    static Point opening_size();
    // Where a table of the fixed size lies in a window surface of width x height pixels: the
    // largest rectangle of the table's aspect, centred, at least one pixel a side.
    static Rect layout(int width, int height);

    // The surface the next frame is drawn on (always 1200 x 800), or nullptr when the window has
    // no surface to show it on.
    SDL_Surface* frame();
    // Shows the frame drawn since the last call of frame(); false when there was none to show.
    bool present();
    // Rewrites the position of a mouse event from window to table coordinates. False when the
    // pointer lies on a bar beside the table: the event is then no input for the table.
    bool map_to_table(SDL_Event& event) const;
    // Whether a window event asks for the frame to be drawn and shown again (shown, exposed,
    // resized, restored).
    static bool needs_repaint(const SDL_WindowEvent& event);
    void toggle_fullscreen();
    // Whether frame() currently hands out the kept frame that present() scales.
    bool scaling() const { return scaled_; }

  private:
    SDL_Window* window_;
    SurfacePtr table_;
    SDL_Surface* window_surface_ = nullptr;
    bool scaled_ = false;
};
