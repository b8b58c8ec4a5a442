#pragma once

#include <SDL.h>

#include <compare>

#include "media/SdlHandles.h"
#include "view/LruCache.h"

// Scaled copies of pictures kept between frames, keyed by the source picture, the target size
// and the filter. The source is held for as long as its copies are, so a key's picture pointer
// always means the same picture (pictures are never changed after loading). The copies stay
// valid until the next trim or clear.
class PictureCache {
  public:
    PictureCache();
    // `source` scaled to width x height, smoothly or nearest-neighbour; nullptr when scaling
    // fails.
    SDL_Surface* scaled(const SharedSurface& source, int width, int height, bool smooth);
    void trim() { entries_.trim(); }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Key {
        SDL_Surface* source;
        int width;
        int height;
        bool smooth;
        auto operator<=>(const Key&) const = default;
    };
    struct Scaled {
        SharedSurface source;
        SurfacePtr surface;
    };
    LruCache<Key, Scaled> entries_;
};
