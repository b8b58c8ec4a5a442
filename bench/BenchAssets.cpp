/*
 * Paints synthetic PNG pictures and lays them out under the `ui` and `cards` directories of an
 * asset root. The constructor does all the work and leaves ok_ false when a step it checks fails,
 * so callers test ok() before using root(). The destructor deletes a temporary tree, even a partly
 * written one, but leaves a root the caller supplied.
 */
#include "BenchAssets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

#include "media/SdlHandles.h"
#include "view/CardCatalogue.h"

namespace {
// A picture with enough detail that no step can take a shortcut for flat colour: diagonal
// gradients in a hue of its own, a little noise, and transparent rounded corners when
// `rounded` (as card art usually has).
bool write_picture(const std::filesystem::path& path, int width, int height, unsigned hue, bool rounded) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface || SDL_LockSurface(surface.get()) != 0) return false;
    // Integer division gives 7 for width 110 and 31 for 440. Radius 0 makes the corner test below
    // fail everywhere, so the picture stays opaque.
    const int radius = rounded ? width / 14 : 0;
    // Xorshift state, which must not start at zero or it would stay there. It depends only on the
    // hue, so repeated runs paint the same pixels.
    Uint32 noise = 2463534242u ^ hue;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const unsigned grain = noise & 15u;
            const unsigned r = (hue * 37 + x * 255 / width + grain) & 255u;
            const unsigned g = (hue * 91 + y * 255 / height + grain) & 255u;
            const unsigned b = (hue * 53 + (x + y) * 127 / (width + height) + grain) & 255u;
            unsigned a = 255;
            // Depth into a corner band, 0 between the bands. With width 110 and radius 7, x = 0
            // and x = 109 both give 7. The extreme corner has 49 + 49 > 49 and turns transparent;
            // mid-edge has 49 + 0 and stays opaque.
            const int cx = x < radius ? radius - x : x >= width - radius ? x - (width - radius - 1) : 0;
            const int cy = y < radius ? radius - y : y >= height - radius ? y - (height - radius - 1) : 0;
            if (cx * cx + cy * cy > radius * radius) a = 0;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    SDL_UnlockSurface(surface.get());
    return IMG_SavePNG(surface.get(), path.string().c_str()) == 0;
}
}  // namespace

BenchAssets::BenchAssets(bool with_pictures, const std::filesystem::path& kept_root) {
    if (kept_root.empty()) {
        std::string pattern = "/tmp/kestrava-bench-XXXXXX";
        // mkdtemp fills in the X's in place. On failure root_ stays empty, so the destructor
        // removes nothing.
        if (mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
    } else {
        root_ = kept_root;
        kept_ = true;
    }
    std::error_code error;
    std::filesystem::create_directories(root_ / "ui", error);
    std::filesystem::create_directories(root_ / "cards", error);
    if (error) return;
    if (!with_pictures) {
        ok_ = true;
        return;
    }
    bool written = write_picture(root_ / "ui" / "background.png", 1920, 1080, 1, false) &&
                   write_picture(root_ / "ui" / "card_back.png", 110, 150, 2, true) &&
                   write_picture(root_ / "ui" / "deck_stack.png", 110, 150, 3, true);
    std::vector<std::string> kinds = {CardCatalogue::HEADQUARTERS, CardCatalogue::OBSTACLE};
    for (const auto& [name, count] : CardCatalogue::deck_composition()) kinds.push_back(name);
    unsigned hue = 10;
    for (const std::string& name : kinds) {
        // After one failed write, && skips all remaining pictures.
        written = written && write_picture(root_ / "cards" / (name + ".png"), 110, 150, hue, true) &&
                  write_picture(root_ / "cards" / (name + "1.png"), 440, 600, hue + 1, true);
        hue += 7;
    }
    ok_ = written;
}

BenchAssets::~BenchAssets() {
    if (root_.empty() || kept_) return;
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}
