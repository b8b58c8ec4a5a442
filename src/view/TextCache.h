#pragma once

#include <SDL.h>

#include <compare>
#include <string>

#include "media/Color.h"
#include "media/SdlHandles.h"
#include "view/LruCache.h"

// Rendered texts kept between frames, keyed by font, text and colour. The font is held for as
// long as its texts are, so a key's font pointer always means the same font. The surfaces stay
// valid until the next trim or clear.
class TextCache {
  public:
    TextCache();
    // The text rendered anti-aliased, or nullptr when there is no font, the text is empty or
    // rendering fails.
    SDL_Surface* render(const SharedFont& font, const std::string& text, Color color);
    void trim() { entries_.trim(); }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Key {
        TTF_Font* font;
        std::string text;
        Uint32 rgba;
        auto operator<=>(const Key&) const = default;
    };
    struct Rendered {
        SharedFont font;
        SurfacePtr surface;
    };
    LruCache<Key, Rendered> entries_;
};
