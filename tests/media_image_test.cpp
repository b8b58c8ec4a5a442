#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "media/ImageLoader.h"
#include "support/Fixtures.h"
#include "support/SurfacePixels.h"

namespace {
// A headless window supplies the screen surface the pictures are converted for.
class ImageLoaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 64, 48, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    static SDL_Surface* screen() { return SDL_GetWindowSurface(window_); }

    TempDir dir;
    static inline SDL_Window* window_ = nullptr;
};

Uint32 format_of(const SurfacePtr& surface) {
    return surface->format->format;
}

SDL_BlendMode blend_of(const SurfacePtr& surface) {
    SDL_BlendMode mode = SDL_BLENDMODE_INVALID;
    SDL_GetSurfaceBlendMode(surface.get(), &mode);
    return mode;
}
}  // namespace

TEST_F(ImageLoaderTest, KeepsAlphaInTheScreensLayout) {
    const auto png = dir.path() / "cards" / "half.png";
    ASSERT_TRUE(write_png(png, 5, 3, Color{10, 20, 30, 128}));
    ASSERT_NE(screen(), nullptr);
    ASSERT_EQ(screen()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGB888));

    SurfacePtr image = ImageLoader::load(png, true, screen());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, 5);
    EXPECT_EQ(image->h, 3);
    EXPECT_EQ(format_of(image), static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(blend_of(image), SDL_BLENDMODE_BLEND);
    EXPECT_EQ(pixel_at(image.get(), 4, 2), (Color{10, 20, 30, 128}));

    // A screen with blue first gets its alpha in the unused byte as well.
    SurfacePtr bgr(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_BGR888));
    SurfacePtr for_bgr = ImageLoader::load(png, true, bgr.get());
    ASSERT_TRUE(for_bgr);
    EXPECT_EQ(format_of(for_bgr), static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(pixel_at(for_bgr.get(), 0, 0), (Color{10, 20, 30, 128}));
}

TEST_F(ImageLoaderTest, WithoutAlphaTakesExactlyTheScreenFormat) {
    const auto png = dir.path() / "background.png";
    ASSERT_TRUE(write_png(png, 4, 4, Color{200, 100, 50, 60}));

    SurfacePtr image = ImageLoader::load(png, false, screen());
    ASSERT_TRUE(image);
    EXPECT_EQ(format_of(image), screen()->format->format);
    EXPECT_EQ(blend_of(image), SDL_BLENDMODE_NONE);
    EXPECT_EQ(pixel_at(image.get(), 1, 1), (Color{200, 100, 50, 255}));

    // Even for a screen format with an alpha channel the picture comes out opaque.
    SurfacePtr argb_screen(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr opaque = ImageLoader::load(png, false, argb_screen.get());
    ASSERT_TRUE(opaque);
    EXPECT_EQ(format_of(opaque), static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(pixel_at(opaque.get(), 3, 3), (Color{200, 100, 50, 255}));
}

TEST_F(ImageLoaderTest, WithoutAScreenUsesArgbOrRgb) {
    const auto png = dir.path() / "a.png";
    ASSERT_TRUE(write_png(png, 2, 2, Color{1, 2, 3, 4}));
    SurfacePtr with_alpha = ImageLoader::load(png, true, nullptr);
    SurfacePtr without = ImageLoader::load(png, false, nullptr);
    ASSERT_TRUE(with_alpha);
    ASSERT_TRUE(without);
    EXPECT_EQ(format_of(with_alpha), static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(format_of(without), static_cast<Uint32>(SDL_PIXELFORMAT_RGB888));
}

TEST_F(ImageLoaderTest, BrokenFilesGiveNothing) {
    const auto good = dir.path() / "good.png";
    ASSERT_TRUE(write_png(good, 64, 64, Color{9, 99, 199, 255}));
    std::ifstream in(good, std::ios::binary);
    const std::string png_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png_bytes.size(), 60u);

    const auto garbage = dir.path() / "garbage.png";
    const auto truncated = dir.path() / "truncated.png";
    const auto header_only = dir.path() / "header_only.png";
    const auto text = dir.path() / "notes.png";
    const auto empty = dir.path() / "empty.png";
    const auto folder = dir.path() / "folder.png";
    ASSERT_TRUE(write_bytes(garbage, std::string("\x13\x37\xde\xad\xbe\xef garbage \x00\x01\x02", 18)));
    ASSERT_TRUE(truncate_copy(good, truncated, png_bytes.size() / 2));
    ASSERT_TRUE(truncate_copy(good, header_only, 8));
    ASSERT_TRUE(write_bytes(text, "this is a text file, not a picture\n"));
    ASSERT_TRUE(write_bytes(empty, ""));
    std::filesystem::create_directories(folder);

    const std::filesystem::path broken[] = {
        garbage, truncated, header_only, text, empty, folder, dir.path() / "missing.png"};
    for (const auto& path : broken) {
        EXPECT_FALSE(ImageLoader::load(path, true, screen())) << path;
        EXPECT_FALSE(ImageLoader::load(path, false, screen())) << path;
    }
}
