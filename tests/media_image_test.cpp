/*
 * Writes small picture files to disk, loads them back through ImageLoader and checks the pixel
 * format, blend mode and exact pixels that come out. The tests share one window, made once for the
 * suite, whose surface stands for the screen; where another screen format matters, a small surface
 * in memory lends its format instead. The later tests need no stored reference pictures: the
 * fitted loader is held against loading whole and then scaling, and the preload against the fitted
 * loader run in line. Broken or missing files must come back as an empty result.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "media/ImageLoader.h"
#include "media/PicturePreload.h"
#include "media/Scaling.h"
#include "support/Fixtures.h"
#include "support/SurfacePixels.h"

namespace {
// A headless window supplies the screen surface the pictures are converted for.
class ImageLoaderTest : public ::testing::Test {
  protected:
    // Video has to be running before a window can be made; if SDL_Init fails, the assertion
    // returns from here and window_ stays null.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 64, 48, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    // The window goes first, because SDL_Quit shuts down the video system it belongs to. Its
    // surface goes with it, so a pointer from screen() must not be used after this.
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // SDL owns this surface, so it is handed out as a bare pointer and must not be put in an
    // owning SurfacePtr. It is null when SDL cannot provide one.
    static SDL_Surface* screen() { return SDL_GetWindowSurface(window_); }

    // GoogleTest builds a new fixture object for each test, so this member is new each time, while
    // the static window is kept across them.
    TempDir dir;
    static inline SDL_Window* window_ = nullptr;
};

// The surface must not be null; the callers assert that before they ask.
Uint32 format_of(const SurfacePtr& surface) {
    return surface->format->format;
}

// The mode starts as INVALID so that a failed query cannot pass for NONE or BLEND.
SDL_BlendMode blend_of(const SurfacePtr& surface) {
    SDL_BlendMode mode = SDL_BLENDMODE_INVALID;
    SDL_GetSurfaceBlendMode(surface.get(), &mode);
    return mode;
}
}  // namespace

TEST_F(ImageLoaderTest, KeepsAlphaInTheScreensLayout) {
    const auto png = dir.path() / "cards" / "half.png";
    // Width and height differ, so swapping them would show; pixel (4, 2) checked below is the last
    // one of the 5x3 picture.
    ASSERT_TRUE(write_png(png, 5, 3, Color{10, 20, 30, 128}));
    ASSERT_NE(screen(), nullptr);
    // The expected ARGB8888 depends on this: RGB888 is 32 bits wide with an unused top byte, and
    // ARGB8888 keeps the colours in the same places with alpha in that byte.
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
    // The file's alpha of 60 must be dropped, not applied: the colours are expected back unchanged
    // with alpha 255, whereas blending over black would turn the red of 200 into about 47.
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
    // A null screen is valid input: the format then depends on the alpha flag alone.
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
    // Half of more than 60 bytes is at least 30, which is past the 8-byte PNG signature, so the
    // truncated copy starts as a real PNG and breaks off later.
    ASSERT_GT(png_bytes.size(), 60u);

    const auto garbage = dir.path() / "garbage.png";
    const auto truncated = dir.path() / "truncated.png";
    const auto header_only = dir.path() / "header_only.png";
    const auto text = dir.path() / "notes.png";
    const auto empty = dir.path() / "empty.png";
    const auto folder = dir.path() / "folder.png";
    // The length is given because the text holds a zero byte: without it the string would end
    // after 15 of the 18 bytes.
    ASSERT_TRUE(write_bytes(garbage, std::string("\x13\x37\xde\xad\xbe\xef garbage \x00\x01\x02", 18)));
    ASSERT_TRUE(truncate_copy(good, truncated, png_bytes.size() / 2));
    // Eight bytes are just the PNG signature, with no chunk after it.
    ASSERT_TRUE(truncate_copy(good, header_only, 8));
    ASSERT_TRUE(write_bytes(text, "this is a text file, not a picture\n"));
    ASSERT_TRUE(write_bytes(empty, ""));
    // This path exists and has a picture's name, but it is a directory.
    std::filesystem::create_directories(folder);

    const std::filesystem::path broken[] = {
        garbage, truncated, header_only, text, empty, folder, dir.path() / "missing.png"};
    for (const auto& path : broken) {
        EXPECT_FALSE(ImageLoader::load(path, true, screen())) << path;
        EXPECT_FALSE(ImageLoader::load(path, false, screen())) << path;
    }
}

// The background is scaled as it is loaded: for every kind of picture and screen, exactly the
// pixels of loading it whole and scaling it afterwards.
TEST_F(ImageLoaderTest, AFittedPictureIsTheWholePictureScaled) {
    struct Case {
        const char* name;
        Uint32 picture_format;  // what the PNG is saved from: with alpha, or three bytes a pixel
        int width, height;      // the picture's size
        Uint32 screen_format;
    };
    // Against the target of 120x80, 301x173 shrinks both ways, 53x41 grows both ways, 97x80
    // changes in width alone, and 120x80 needs no scaling.
    const Case cases[] = {
        {"rgba shrunk, rgb888 screen", SDL_PIXELFORMAT_ABGR8888, 301, 173, SDL_PIXELFORMAT_RGB888},
        {"rgba shrunk, argb screen", SDL_PIXELFORMAT_ABGR8888, 301, 173, SDL_PIXELFORMAT_ARGB8888},
        {"rgba grown, rgb888 screen", SDL_PIXELFORMAT_ABGR8888, 53, 41, SDL_PIXELFORMAT_RGB888},
        {"rgba wider only, bgr screen", SDL_PIXELFORMAT_ABGR8888, 97, 80, SDL_PIXELFORMAT_BGR888},
        {"rgb shrunk, rgb888 screen", SDL_PIXELFORMAT_RGB24, 301, 173, SDL_PIXELFORMAT_RGB888},
        {"same size, rgb888 screen", SDL_PIXELFORMAT_ABGR8888, 120, 80, SDL_PIXELFORMAT_RGB888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr picture(
            SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_ABGR8888));
        ASSERT_TRUE(picture);
        // Every channel varies, alpha too, so any lane mixed up or dropped shows.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Rows are found through the pitch, which is in bytes and may be more than the
                // width times 4.
                auto* pixel = static_cast<Uint8*>(picture->pixels) + y * picture->pitch + x * 4;
                pixel[0] = static_cast<Uint8>(x * 7 + y * 3);
                pixel[1] = static_cast<Uint8>(x * x + y * 11);
                pixel[2] = static_cast<Uint8>((x ^ y) * 5);
                // Alpha stays between 56 and 255, so no pixel is fully transparent: x + y = 199
                // gives 56, and 200 starts again at 255.
                pixel[3] = static_cast<Uint8>(255 - (x + y) % 200);
            }
        SurfacePtr saved(SDL_ConvertSurfaceFormat(picture.get(), c.picture_format, 0));
        ASSERT_TRUE(saved);
        const auto png = dir.path() / (std::string(c.name) + ".png");
        ASSERT_EQ(IMG_SavePNG(saved.get(), png.c_str()), 0) << IMG_GetError();
        SurfacePtr screen_like(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, c.screen_format));

        SurfacePtr whole = ImageLoader::load(png, false, screen_like.get());
        ASSERT_TRUE(whole);
        // A picture already 120x80 is moved, not scaled, which leaves whole empty; nothing below
        // may use it.
        SurfacePtr expected = (whole->w == 120 && whole->h == 80)
                                  ? std::move(whole)
                                  : Scaling::smooth_scale(whole.get(), 120, 80);
        SurfacePtr fitted = ImageLoader::load_opaque_fitted(png, 120, 80, screen_like.get());
        ASSERT_TRUE(expected && fitted);
        EXPECT_EQ(format_of(fitted), format_of(expected));
        EXPECT_EQ(blend_of(fitted), SDL_BLENDMODE_NONE);
        // The sizes are asserted because the loop below reads 480 bytes from each of 80 rows in
        // both surfaces and would run past a smaller one.
        ASSERT_EQ(fitted->w, 120);
        ASSERT_EQ(fitted->h, 80);
        // Comparing row by row leaves out any padding at the row ends, where the two pitches may
        // differ. All four bytes of a pixel count, even the one RGB888 does not use.
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(std::memcmp(static_cast<Uint8*>(fitted->pixels) + y * fitted->pitch,
                                  static_cast<Uint8*>(expected->pixels) + y * expected->pitch, 120 * 4),
                      0)
                << "row " << y;
    }
    EXPECT_EQ(ImageLoader::load_opaque_fitted(dir.path() / "missing.png", 120, 80, screen()), nullptr);
}

// The background decoded on a thread of its own gives the same pixels as decoding it in line; it
// is handed over once, and a preload never taken is let go with its thread.
TEST_F(ImageLoaderTest, APreloadedPictureIsTheSameAsOneLoadedInLine) {
    SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 211, 97, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(picture);
    // The pitch is divided by 4 to index whole 32-bit pixels. The unsigned products wrap around,
    // which spreads the values over all four channels.
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x)
            static_cast<Uint32*>(picture->pixels)[y * picture->pitch / 4 + x] =
                static_cast<Uint32>(x * 2654435761u ^ y * 40503u);
    const auto png = dir.path() / "background.png";
    ASSERT_EQ(IMG_SavePNG(picture.get(), png.c_str()), 0) << IMG_GetError();

    SurfacePtr in_line = ImageLoader::load_opaque_fitted(png, 120, 80, screen());
    PicturePreload preload(png, 120, 80);
    EXPECT_EQ(preload.path(), png);
    // The preload was given a path and a size but no screen; the screen first comes in here, on
    // the calling thread, and the result must still match the in-line one.
    SurfacePtr preloaded = ImageLoader::finish_fitting(preload.take(), 120, 80, screen());
    ASSERT_TRUE(in_line && preloaded);
    ASSERT_EQ(format_of(preloaded), format_of(in_line));
    for (int y = 0; y < 80; ++y)
        ASSERT_EQ(std::memcmp(static_cast<Uint8*>(preloaded->pixels) + y * preloaded->pitch,
                              static_cast<Uint8*>(in_line->pixels) + y * in_line->pitch, 120 * 4),
                  0)
            << "row " << y;
    EXPECT_EQ(preload.take(), nullptr);

    { PicturePreload never_taken(png, 120, 80); }
    // A file that cannot be loaded does not fail at construction; it shows as a null picture from
    // take().
    PicturePreload missing(dir.path() / "missing.png", 120, 80);
    EXPECT_EQ(missing.take(), nullptr);
}
