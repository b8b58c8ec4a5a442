#include "view/PictureCache.h"

#include "media/Scaling.h"

namespace {
// The background at window size, every kind at table size, the back and the deck, with room to
// spare for pictures that are replaced while the game runs.
constexpr std::size_t MAX_PICTURES = 64;
constexpr std::size_t MAX_PICTURE_BYTES = 24u << 20;
}  // namespace

PictureCache::PictureCache() : entries_(MAX_PICTURES, MAX_PICTURE_BYTES) {}

SDL_Surface* PictureCache::scaled(const SharedSurface& source, int width, int height, bool smooth) {
    if (!source) return nullptr;
    // A picture of the size asked for is its own scaled copy, pixel for pixel.
    if (source->w == width && source->h == height) return source.get();
    Key key{source.get(), width, height, smooth};
    if (Scaled* found = entries_.find(key)) return found->surface.get();
    SurfacePtr surface = smooth ? Scaling::smooth_scale(source.get(), width, height)
                                : Scaling::scale(source.get(), width, height);
    if (!surface) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    return entries_.insert(std::move(key), Scaled{source, std::move(surface)}, bytes).surface.get();
}
