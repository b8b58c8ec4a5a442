#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/Rect.h"
#include "media/Color.h"
#include "media/SdlHandles.h"
#include "view/TextCache.h"

// What the screens draw with: the target surface (the table's frame, in table coordinates), the
// game's three type sizes, the card pictures by kind name, and kept renderings of texts and
// scaled pictures. Screens paint only through it, so they need nothing of the shell.
class ScreenPainter {
  public:
    enum class Size { Small, Normal, Large };
    using PictureLookup = std::function<SharedSurface(const std::string& kind_name)>;

    ScreenPainter(SharedFont small, SharedFont normal, SharedFont large, PictureLookup pictures);

    // The surface the next paint goes to.
    void set_target(SDL_Surface* target) { target_ = target; }
    SDL_Surface* target() const { return target_; }
    int width() const { return target_ ? target_->w : 0; }
    int height() const { return target_ ? target_->h : 0; }

    void fill(const Rect& rect, Color color);
    // Lays black of the given opacity over the whole target.
    void dim(Uint8 alpha);
    void outline(const Rect& rect, int width, Color color);
    // Text with its top-left corner at (x, y); returns its size (0 x 0 without a font).
    Point text(Size size, const std::string& content, Color color, int x, int y);
    // Text centred in `box`.
    void text_centred(Size size, const std::string& content, Color color, const Rect& box);
    // The width and height the text would take.
    Point measure(Size size, const std::string& content) const;
    int line_height(Size size) const;
    // Splits `content` into lines no wider than `width` pixels, breaking between characters
    // (the texts are Chinese) and at line breaks.
    std::vector<std::string> wrap(Size size, const std::string& content, int width) const;
    // The kind's picture scaled into `rect`; false when there is none.
    bool picture(const std::string& kind_name, const Rect& rect);

    // Lets go of kept texts and pictures not used lately.
    void trim() { texts_.trim(); }

  private:
    const SharedFont& font(Size size) const;
    SDL_Surface* target_ = nullptr;
    SharedFont small_, normal_, large_;
    PictureLookup pictures_;
    TextCache texts_;
    std::map<std::tuple<const SDL_Surface*, int, int>, std::pair<SharedSurface, SurfacePtr>> scaled_;
};
