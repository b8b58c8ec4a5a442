#include "view/TextCache.h"

#include "media/TextRenderer.h"

namespace {
// Enough for every text of a table and a few turns of log lines; a frame uses about forty.
constexpr std::size_t MAX_TEXTS = 512;
constexpr std::size_t MAX_TEXT_BYTES = 16u << 20;

Uint32 pack(Color c) {
    return static_cast<Uint32>(c.r) << 24 | static_cast<Uint32>(c.g) << 16 | static_cast<Uint32>(c.b) << 8 |
           c.a;
}
}  // namespace

TextCache::TextCache() : entries_(MAX_TEXTS, MAX_TEXT_BYTES) {}

SDL_Surface* TextCache::render(const SharedFont& font, const std::string& text, Color color) {
    if (!font || text.empty()) return nullptr;
    Key key{font.get(), text, pack(color)};
    if (Rendered* found = entries_.find(key)) return found->surface.get();
    SurfacePtr surface = TextRenderer::render(font.get(), text, color);
    if (!surface) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
    return entries_.insert(std::move(key), Rendered{font, std::move(surface)}, bytes).surface.get();
}
