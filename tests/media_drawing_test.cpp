/*
 * Checks pixel by pixel that scaling, partial resampling, fills, outlines, ellipses, blits and
 * darkening give the colours expected of them. The helpers build small surfaces in a chosen
 * format, and the tests read single pixels back through pixel_at or compare raw 32-bit values
 * where padding and alpha must match too. Expected results come from hand-placed probes, from a
 * full resample that a partial one must reproduce, or from SDL blending a black overlay onto a
 * copy. Such a copy or full result has to be taken before the operation that changes its source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/Drawing.h"
#include "media/Resampler.h"
#include "media/Scaling.h"
#include "support/SurfacePixels.h"

namespace {
// SDL takes the pixel layout from the format argument, so the depth of 32 is passed for the RGB24
// and RGB565 cases as well. Code that walks the result as Uint32 still needs a format with four
// bytes per pixel.
SurfacePtr make_surface(int w, int h, Uint32 format) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
}

SurfacePtr filled(int w, int h, Uint32 format, Color color) {
    SurfacePtr surface = make_surface(w, h, format);
    Drawing::fill_all(surface.get(), color);
    return surface;
}

// A surface whose pixels run through every value of every byte, padding/alpha byte included.
// Its width is no multiple of 4, so routines that work on groups of pixels also meet a remainder.
SurfacePtr varied(Uint32 format) {
    // 259 is 64 groups of four plus 3 pixels left over. With 256 rows, the top byte, which holds
    // y, takes each value from 0 to 255 once down a column.
    SurfacePtr surface = make_surface(259, 256, format);
    for (int y = 0; y < surface->h; ++y) {
        // The pitch counts bytes and may exceed the width times four, so the row is found on a
        // byte pointer before it is cast to pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            // The pixel is written raw, without SDL_MapRGBA, so the same bits mean different
            // colours in different formats and the unused byte of an RGB888 surface is filled too.
            // The result depends only on x, y and the format, so a second call rebuilds the
            // original picture.
            row[x] = static_cast<Uint32>(y) << 24 | static_cast<Uint32>(x & 255) << 16 |
                     static_cast<Uint32>((x * 7 + y) & 255) << 8 |
                     static_cast<Uint32>((255 - x + y * 3) & 255);
        }
    }
    return surface;
}

// Duplicating keeps the raw pixels, so two darkening methods can start from identical input. Call
// it before the first of them runs.
SurfacePtr copy_of(SDL_Surface* surface) {
    return SurfacePtr(SDL_DuplicateSurface(surface));
}

// Number of pixels whose raw 32-bit values differ.
int raw_differences(SDL_Surface* a, SDL_Surface* b) {
    // Both surfaces must have four bytes per pixel, and b must be at least as large as a, since
    // only a's size bounds the loops. Each surface uses its own pitch, so row padding is never
    // compared.
    int count = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) count += ra[x] != rb[x];
    }
    return count;
}

// The alpha of 255 counts even on RGB888 surfaces: pixel_at is expected to report such pixels as
// opaque, and the comparison includes alpha.
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};
}  // namespace

// ---- Scaling ----

TEST(Scaling, GivesTheRequestedSizeInTheSourceFormat) {
    struct Case {
        Uint32 format;
        int sw, sh, w, h;
    };
    // The cases shrink, enlarge and stretch unevenly, start from a single pixel and end in one,
    // and cover pixels of two, three and four bytes as well as channels of ten bits.
    const Case cases[] = {
        {SDL_PIXELFORMAT_ARGB8888, 10, 10, 3, 7}, {SDL_PIXELFORMAT_RGB888, 4, 3, 400, 300},
        {SDL_PIXELFORMAT_ABGR8888, 1, 1, 5, 2},   {SDL_PIXELFORMAT_RGB24, 9, 5, 4, 11},
        {SDL_PIXELFORMAT_RGB565, 16, 16, 1, 1},   {SDL_PIXELFORMAT_ARGB2101010, 6, 6, 12, 3},
    };
    for (const Case& c : cases) {
        SurfacePtr source = filled(c.sw, c.sh, c.format, Color{40, 80, 120, 255});
        ASSERT_TRUE(source);
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(c.format)) + (smooth ? " smooth" : " nearest"));
            SurfacePtr result = smooth ? Scaling::smooth_scale(source.get(), c.w, c.h)
                                       : Scaling::scale(source.get(), c.w, c.h);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->w, c.w);
            EXPECT_EQ(result->h, c.h);
            EXPECT_EQ(result->format->format, c.format);
            // A single colour stays that colour exactly, whatever the filter does.
            Color expected = pixel_at(source.get(), 0, 0);
            // The expected colour is read back from the source because RGB565 keeps only five or
            // six bits per channel and cannot hold every 8-bit value. Comparing with 40, 80, 120
            // directly would test the format, not the scaling.
            EXPECT_EQ(pixel_at(result.get(), 0, 0), expected);
            EXPECT_EQ(pixel_at(result.get(), c.w - 1, c.h - 1), expected);
            EXPECT_EQ(pixel_at(result.get(), c.w / 2, c.h / 2), expected);
        }
    }
}

// A width or height of zero or less, or a null source, must give an empty pointer from both
// scalers. Zero and negative values are each tried in one dimension while the other is valid, so a
// check of width alone would not pass.
TEST(Scaling, RefusesUnusableSizesAndSources) {
    SurfacePtr source = filled(8, 8, SDL_PIXELFORMAT_ARGB8888, kRed);
    const int sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {0, 0}};
    for (const auto& size : sizes) {
        EXPECT_FALSE(Scaling::scale(source.get(), size[0], size[1]));
        EXPECT_FALSE(Scaling::smooth_scale(source.get(), size[0], size[1]));
    }
    EXPECT_FALSE(Scaling::scale(nullptr, 5, 5));
    EXPECT_FALSE(Scaling::smooth_scale(nullptr, 5, 5));
}

TEST(Scaling, KeepsPerPixelAlphaAndBlendMode) {
    // Going from 6x6 to 13x2 grows the width and shrinks the height in one call. The colour must
    // come back unweighted: blending the source onto an empty surface on the way would turn red 10
    // into about 10 * 77 / 255 = 3.
    SurfacePtr source = Drawing::create_alpha_surface(6, 6);
    Drawing::fill_all(source.get(), Color{10, 20, 30, 77});
    for (bool smooth : {false, true}) {
        SurfacePtr result =
            smooth ? Scaling::smooth_scale(source.get(), 13, 2) : Scaling::scale(source.get(), 13, 2);
        ASSERT_TRUE(result);
        EXPECT_EQ(pixel_at(result.get(), 6, 1), (Color{10, 20, 30, 77}));
        // Starting from NONE makes the test fail if the query leaves the variable unset.
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(result.get(), &mode);
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    }
}

TEST(Scaling, NearestNeighbourCopiesWholeSourcePixels) {
    // Quadrants red | green over blue | white.
    SurfacePtr source = make_surface(2, 2, SDL_PIXELFORMAT_RGB888);
    Drawing::fill(source.get(), Rect{0, 0, 1, 1}, kRed);
    Drawing::fill(source.get(), Rect{1, 0, 1, 1}, kGreen);
    Drawing::fill(source.get(), Rect{0, 1, 1, 1}, kBlue);
    Drawing::fill(source.get(), Rect{1, 1, 1, 1}, kWhite);

    // Each source pixel becomes a block 3 wide and 2 high, so the colours change between x 2 and 3
    // and between y 1 and 2. The probes sit at opposite corners of each block and would catch a
    // border shifted by one.
    SurfacePtr big = Scaling::scale(source.get(), 6, 4);
    ASSERT_TRUE(big);
    struct Probe {
        int x, y;
        Color expected;
    };
    const Probe probes[] = {{0, 0, kRed},  {2, 1, kRed},  {3, 0, kGreen}, {5, 1, kGreen},
                            {0, 2, kBlue}, {2, 3, kBlue}, {3, 2, kWhite}, {5, 3, kWhite}};
    for (const Probe& p : probes) EXPECT_EQ(pixel_at(big.get(), p.x, p.y), p.expected) << p.x << "," << p.y;

    // Shrinking picks pixels, never mixes them.
    SurfacePtr stripes = make_surface(8, 1, SDL_PIXELFORMAT_RGB888);
    for (int x = 0; x < 8; ++x) Drawing::fill(stripes.get(), Rect{x, 0, 1, 1}, x % 2 ? kWhite : kBlack);
    SurfacePtr small = Scaling::scale(stripes.get(), 3, 1);
    // Which stripe a column takes is left open; only a grey, which appears nowhere in the source,
    // would fail.
    for (int x = 0; x < 3; ++x) {
        Color c = pixel_at(small.get(), x, 0);
        EXPECT_TRUE(c == kWhite || c == kBlack) << x;
    }
}

TEST(Scaling, SmoothScaleAveragesWhenShrinkingByLargeFactors) {
    // One-pixel black and white stripes: point sampling would give pure black or white.
    SurfacePtr stripes = make_surface(64, 32, SDL_PIXELFORMAT_RGB888);
    for (int x = 0; x < 64; ++x) Drawing::fill(stripes.get(), Rect{x, 0, 1, 32}, x % 2 ? kWhite : kBlack);
    // Each target pixel covers 16 columns, 8 black and 8 white, so the mean is 8 * 255 / 16 =
    // 127.5. The tolerance of 1 around 128 leaves the rounding direction open.
    SurfacePtr small = Scaling::smooth_scale(stripes.get(), 4, 2);
    ASSERT_TRUE(small);
    for (int x = 0; x < 4; ++x) {
        Color c = pixel_at(small.get(), x, 1);
        EXPECT_NEAR(c.r, 128, 1) << x;
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
    }
}

TEST(Scaling, SmoothScaleInterpolatesWhenGrowing) {
    SurfacePtr pair = make_surface(2, 1, SDL_PIXELFORMAT_RGB888);
    Drawing::fill(pair.get(), Rect{0, 0, 1, 1}, kBlack);
    Drawing::fill(pair.get(), Rect{1, 0, 1, 1}, kWhite);
    SurfacePtr wide = Scaling::smooth_scale(pair.get(), 8, 3);
    ASSERT_TRUE(wide);
    // The outer quarters keep the end colours; in between the grey rises steadily.
    EXPECT_EQ(pixel_at(wide.get(), 0, 1), kBlack);
    EXPECT_EQ(pixel_at(wide.get(), 7, 1), kWhite);
    // Equal neighbours are allowed because the end colours form flat stretches on both sides.
    for (int x = 1; x < 8; ++x) EXPECT_LE(pixel_at(wide.get(), x - 1, 1).r, pixel_at(wide.get(), x, 1).r);
    int middle = pixel_at(wide.get(), 3, 1).r;
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 255);
    // The source has a single row, so there is nothing to mix vertically and the rows must agree.
    EXPECT_EQ(pixel_at(wide.get(), 3, 0), pixel_at(wide.get(), 3, 2));
}

// Redoing part of a resample: the part's bytes are those of the whole, nothing outside it is
// touched, and after a change of the source only pixels inside its reach differ, the filter's
// margin included. Growing, shrinking, mixed and one-sided cases, changes at edges and corners.
TEST(Resampler, PartsGiveTheWholesBytesAndAChangeStaysWithinItsReach) {
    // The changed rectangle is in source pixels and may run past the right or bottom edge.
    struct Case {
        int sw, sh, tw, th;
        Rect changed;
    };
    const Case cases[] = {
        {1200, 800, 1620, 1080, {300, 200, 110, 150}},  // full HD fullscreen
        {1200, 800, 900, 600, {1150, 760, 80, 80}},     // smaller window, change past the corner
        {1200, 800, 1139, 759, {0, 0, 1, 1}},           // odd size, one pixel at the origin
        {1200, 800, 1200, 1000, {599, 0, 3, 800}},      // only the height grows
        {1200, 800, 700, 800, {10, 400, 500, 1}},       // only the width shrinks
        {64, 48, 7, 5, {20, 20, 4, 4}},                 // strong shrink: wide filters
        {5, 4, 61, 47, {4, 3, 1, 1}},                   // strong growth
    };
    // The fixed seed makes each run repeat the same bytes. One generator serves all the cases, so
    // adding or reordering cases changes the bytes of those after it.
    std::mt19937 random(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        // Pixels are four bytes, packed without row padding, which is why the images below use a
        // stride of width * 4. The cast comes first so that the product is computed as size_t.
        std::vector<Uint8> source(static_cast<std::size_t>(c.sw) * c.sh * 4);
        for (Uint8& byte : source) byte = static_cast<Uint8>(random());
        const std::size_t target_bytes = static_cast<std::size_t>(c.tw) * c.th * 4;
        // A null part means the whole target. Otherwise only that part of the target buffer may be
        // written, and the rest keeps what it held.
        auto resample = [&](std::vector<Uint8>& from, std::vector<Uint8>& to, const Rect* part) {
            const Resampler::Image in{from.data(), c.sw, c.sh, c.sw * 4};
            const Resampler::Image out{to.data(), c.tw, c.th, c.tw * 4};
            part ? Resampler::resample(in, out, *part) : Resampler::resample(in, out);
        };
        std::vector<Uint8> whole(target_bytes);
        resample(source, whole, nullptr);

        // The change is clipped here: at 1150 with a width of 80 it touches only columns 1150 to
        // 1199 of a source 1200 wide. The reach further down is asked for with the unclipped
        // rectangle, so it has to cope with that itself.
        for (int x = c.changed.x; x < std::min(c.sw, c.changed.x + c.changed.w); ++x) {
            for (int y = c.changed.y; y < std::min(c.sh, c.changed.y + c.changed.h); ++y) {
                // XOR with a nonzero value changes each byte for certain, whereas a fresh random
                // byte could equal the old one.
                for (int b = 0; b < 4; ++b) source[(static_cast<std::size_t>(y) * c.sw + x) * 4 + b] ^= 0xA5;
            }
        }
        std::vector<Uint8> after(target_bytes);
        resample(source, after, nullptr);
        const Rect reach = Resampler::reach(c.sw, c.sh, c.tw, c.th, c.changed);
        ASSERT_GT(reach.w, 0);
        ASSERT_GT(reach.h, 0);
        // The reach is the change and a source pixel either side, scaled, not the whole target.
        const double fx = static_cast<double>(c.tw) / c.sw;
        const double fy = static_cast<double>(c.th) / c.sh;
        // For the first case the factor is 1.35, so the width may be at most (110 + 2) * 1.35 + 2
        // = 153.2 pixels. The final 2 allows for rounding outwards at both ends. Without this
        // bound, a reach covering the whole target would pass the checks below.
        EXPECT_LE(reach.w, (std::min(c.sw - c.changed.x, c.changed.w) + 2) * fx + 2);
        EXPECT_LE(reach.h, (std::min(c.sh - c.changed.y, c.changed.h) + 2) * fy + 2);

        // Redoing the reach over the old result gives the new one everywhere.
        std::vector<Uint8> patched = whole;
        // The source already holds the change while the copy still shows the old picture. Equality
        // with the full result therefore proves two things: the pixels inside the reach are redone
        // correctly, and none outside it needed redoing.
        resample(source, patched, &reach);
        int differing = 0;
        for (std::size_t i = 0; i < target_bytes; i += 4)
            differing += std::memcmp(&patched[i], &after[i], 4) != 0;
        EXPECT_EQ(differing, 0);
        EXPECT_NE(whole, after) << "the change must show in the scaled picture";

        // Any part, clipped to the target, writes exactly the whole's bytes there and nothing else.
        const Rect parts[] = {{-5, -5, 10, 10}, {c.tw / 3, c.th / 2, c.tw, 3}, {c.tw - 1, 0, 9, c.th}};
        // The first part starts above and left of the target, the second runs past its right edge,
        // and the third is cut down to the last column.
        for (const Rect& part : parts) {
            // The buffer is filled with 7 so that writes outside the part show up as a different
            // value.
            std::vector<Uint8> only(target_bytes, 7);
            resample(source, only, &part);
            int wrong = 0;
            for (int y = 0; y < c.th; ++y) {
                for (int x = 0; x < c.tw; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * c.tw + x) * 4;
                    const bool inside = part.contains(x, y);
                    for (int b = 0; b < 4; ++b) wrong += only[at + b] != (inside ? after[at + b] : 7);
                }
            }
            EXPECT_EQ(wrong, 0) << part.x << "," << part.y << " " << part.w << "x" << part.h;
        }
    }
    // Valid columns are 0 to 99, so this change starts just past the edge. It must give an empty
    // rectangle, even though the filter's margin would touch column 99.
    EXPECT_EQ(Resampler::reach(100, 100, 50, 50, Rect{100, 0, 5, 5}), Rect{}) << "outside the source";
}

// ---- Fills and outlines ----

TEST(Drawing, FillWritesTheColourWithoutBlending) {
    SurfacePtr surface = Drawing::create_alpha_surface(4, 4);
    Drawing::fill_all(surface.get(), kRed);
    // Alpha surfaces are in blend mode, but a fill must store the four values as they are. Blended
    // over red, an alpha of 40 would leave the red channel near 216 instead of 10.
    Drawing::fill(surface.get(), Rect{1, 1, 2, 2}, Color{10, 20, 30, 40});
    EXPECT_EQ(pixel_at(surface.get(), 1, 1), (Color{10, 20, 30, 40}));
    EXPECT_EQ(pixel_at(surface.get(), 2, 2), (Color{10, 20, 30, 40}));
    EXPECT_EQ(pixel_at(surface.get(), 0, 0), kRed);
    EXPECT_EQ(pixel_at(surface.get(), 3, 3), kRed);
}

TEST(Drawing, OutlineLiesInsideItsRectangle) {
    SurfacePtr surface = filled(20, 20, SDL_PIXELFORMAT_RGB888, kWhite);
    Drawing::outline(surface.get(), Rect{2, 3, 10, 8}, 2, kRed);  // covers x 2..11, y 3..10
    struct Probe {
        int x, y;
        Color expected;
    };
    // With a width of 2 the untouched interior is x 4..9, y 5..8, and two of its opposite corners
    // are among the probes.
    const Probe probes[] = {
        {2, 3, kRed},   {11, 3, kRed},   {2, 10, kRed},  {11, 10, kRed},   // corners
        {3, 4, kRed},   {10, 9, kRed},   {6, 4, kRed},   {3, 7, kRed},     // second ring
        {4, 5, kWhite}, {9, 8, kWhite},  {6, 7, kWhite},                   // inside
        {1, 3, kWhite}, {12, 3, kWhite}, {2, 2, kWhite}, {2, 11, kWhite},  // just outside
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel_at(surface.get(), p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(Drawing, OutlineWiderThanHalfTheRectangleFillsItAndNoMore) {
    // On a 5x4 rectangle, opposite sides of width 3 already overlap, and 50 exceeds the rectangle
    // itself. The whole surface is scanned, since an unclamped side would spill outside.
    for (int width : {3, 6, 50}) {
        SurfacePtr surface = filled(10, 10, SDL_PIXELFORMAT_RGB888, kWhite);
        Drawing::outline(surface.get(), Rect{1, 1, 5, 4}, width, kBlue);  // x 1..5, y 1..4
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 4;
                EXPECT_EQ(pixel_at(surface.get(), x, y), inside ? kBlue : kWhite)
                    << "width " << width << " at " << x << "," << y;
            }
        }
    }
}

TEST(Drawing, RoundedOutlineFollowsTheCorners) {
    SurfacePtr surface = filled(60, 50, SDL_PIXELFORMAT_RGB888, kWhite);
    // Rectangle x 5..44, y 5..34; the top-left corner arc is centred on (15, 15), radius 10.
    Drawing::rounded_outline(surface.get(), Rect{5, 5, 40, 30}, 3, 10, kRed);
    struct Probe {
        int x, y;
        Color expected;
    };
    // Measured from pixel centres to (15, 15), (6, 6) is 12.0 away, (8, 8) is 9.2 and (10, 10) is
    // 6.4. Only the second lies in the ring between radius 7 and 10. The pixel (41, 31) mirrors
    // (8, 8) at the bottom-right corner, whose arc is centred on (35, 25).
    const Probe probes[] = {
        {5, 5, kWhite},   {44, 5, kWhite}, {5, 34, kWhite}, {44, 34, kWhite},  // cut-off corners
        {6, 6, kWhite},                                                        // still outside the arc
        {8, 8, kRed},     {41, 31, kRed},                                      // on the arc
        {10, 10, kWhite},                                                      // inside the arc
        {25, 5, kRed},    {25, 7, kRed},   {25, 8, kWhite},                    // straight top edge
        {5, 20, kRed},    {7, 20, kRed},   {8, 20, kWhite},                    // straight left edge
        {25, 20, kWhite},                                                      // centre
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel_at(surface.get(), p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(Drawing, RoundedOutlineWithoutRadiusIsThePlainOutline) {
    SurfacePtr plain = filled(30, 30, SDL_PIXELFORMAT_RGB888, kWhite);
    SurfacePtr rounded = filled(30, 30, SDL_PIXELFORMAT_RGB888, kWhite);
    Drawing::outline(plain.get(), Rect{3, 4, 20, 15}, 2, kBlue);
    Drawing::rounded_outline(rounded.get(), Rect{3, 4, 20, 15}, 2, 0, kBlue);
    // Radius 0 must not lose or add a corner pixel, so the whole surfaces are compared.
    EXPECT_EQ(raw_differences(plain.get(), rounded.get()), 0);
}

TEST(Drawing, EllipseFillsTheCentreButNotTheCorners) {
    SurfacePtr surface = Drawing::create_alpha_surface(20, 10);
    const Color shadow{0, 0, 0, 120};
    const Color clear{0, 0, 0, 0};
    Drawing::fill_ellipse(surface.get(), shadow);
    struct Probe {
        int x, y;
        Color expected;
    };
    // From pixel centres, with half-axes 10 and 5, (2, 1) gives 0.75² + 0.7² = 1.05 and lies just
    // outside, while (0, 4) gives 0.95² + 0.1² = 0.91 and lies inside.
    const Probe probes[] = {
        {10, 5, shadow}, {0, 4, shadow},  {19, 5, shadow},
        {9, 0, shadow},  {10, 9, shadow},  // centre and edges
        {0, 0, clear},   {19, 0, clear},  {0, 9, clear},
        {19, 9, clear},  {2, 1, clear},  // corners
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel_at(surface.get(), p.x, p.y), p.expected) << p.x << "," << p.y;

    SurfacePtr dot = Drawing::create_alpha_surface(1, 1);
    Drawing::fill_ellipse(dot.get(), shadow);
    EXPECT_EQ(pixel_at(dot.get(), 0, 0), shadow);

    // A very flat ellipse still reaches all four edges.
    SurfacePtr flat = Drawing::create_alpha_surface(40, 2);
    // By the pixel-centre measure, (0, 0) would give 0.975² + 0.5² = 1.20 and stay empty, yet it
    // must be filled. A plain inside test per pixel is therefore not enough for flat shapes.
    Drawing::fill_ellipse(flat.get(), shadow);
    EXPECT_EQ(pixel_at(flat.get(), 0, 0), shadow);
    EXPECT_EQ(pixel_at(flat.get(), 39, 1), shadow);
    EXPECT_EQ(pixel_at(flat.get(), 20, 0), shadow);
}

// ---- Alpha surfaces and copies ----

TEST(Drawing, AlphaSurfaceIsTransparentBlendingArgb) {
    // Unlike the scalers, this function raises sizes below 1 to 1 instead of refusing them: 0x5
    // becomes 1x5, and -4x-4 becomes 1x1.
    const int sizes[][2] = {{7, 3}, {0, 5}, {-4, -4}};
    for (const auto& size : sizes) {
        SurfacePtr surface = Drawing::create_alpha_surface(size[0], size[1]);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->w, std::max(1, size[0]));
        EXPECT_EQ(surface->h, std::max(1, size[1]));
        EXPECT_EQ(surface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(surface.get(), &mode);
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
        EXPECT_EQ(pixel_at(surface.get(), surface->w - 1, surface->h - 1), (Color{0, 0, 0, 0}));
    }
}

TEST(Drawing, BlitBlendsByTheSourceAlphaAndReportsFailure) {
    SurfacePtr target = filled(4, 4, SDL_PIXELFORMAT_RGB888, kWhite);
    SurfacePtr sprite = Drawing::create_alpha_surface(2, 2);
    Drawing::fill(sprite.get(), Rect{0, 0, 1, 2}, kRed);  // right column stays transparent
    // Placed at (1, 1), the sprite's red column lands on x 1 and its transparent one on x 2, which
    // must keep the white below.
    EXPECT_TRUE(Drawing::blit(sprite.get(), target.get(), 1, 1));
    EXPECT_EQ(pixel_at(target.get(), 1, 1), kRed);
    EXPECT_EQ(pixel_at(target.get(), 2, 1), kWhite);
    EXPECT_EQ(pixel_at(target.get(), 0, 0), kWhite);

    EXPECT_FALSE(Drawing::blit(nullptr, target.get(), 0, 0));
    EXPECT_FALSE(Drawing::blit(sprite.get(), nullptr, 0, 0));
}

// ---- Darkening ----

namespace {
// Both ends, their neighbours and the values around one half are included, where rounding or a
// shortcut for a special alpha is most likely to differ.
const Uint8 kAlphas[] = {0, 1, 2, 64, 127, 128, 129, 160, 200, 254, 255};

// What SDL gives for a black overlay blended over the whole target.
void sdl_overlay(SDL_Surface* target, Uint32 overlay_format, Uint8 pixel_alpha, Uint8 surface_alpha) {
    SurfacePtr overlay(SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, overlay_format));
    // SDL_FillRect stores the value without blending. For an overlay format without alpha,
    // SDL_MapRGBA drops the alpha, and only the surface alpha then counts.
    SDL_FillRect(overlay.get(), nullptr, SDL_MapRGBA(overlay->format, 0, 0, 0, pixel_alpha));
    SDL_SetSurfaceAlphaMod(overlay.get(), surface_alpha);
    // Set explicitly because a surface without an alpha channel does not blend by default, and the
    // blit would then paint plain black.
    SDL_SetSurfaceBlendMode(overlay.get(), SDL_BLENDMODE_BLEND);
    // The blit respects the target's clip rectangle, which the clipping test relies on. A failed
    // ASSERT leaves only this helper, so the calling test carries on.
    ASSERT_EQ(SDL_BlitSurface(overlay.get(), nullptr, target, nullptr), 0);
}
}  // namespace

TEST(Drawing, DarkenMatchesSdlBlittingAPerPixelAlphaOverlay) {
    // RGB888 is the window's format; ABGR8888 takes the path through SDL itself.
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        for (Uint8 alpha : kAlphas) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + " alpha " + std::to_string(alpha));
            SurfacePtr ours = varied(format);
            SurfacePtr sdls = copy_of(ours.get());
            Drawing::darken(ours.get(), alpha);
            sdl_overlay(sdls.get(), SDL_PIXELFORMAT_ARGB8888, alpha, 255);
            // Zero differences means that the padding or alpha byte must also end up as SDL leaves
            // it, not just the visible colours.
            EXPECT_EQ(raw_differences(ours.get(), sdls.get()), 0);
        }
    }
}

TEST(Drawing, DarkenSurfaceAlphaMatchesSdlBlittingAnOpaqueOverlayWithSurfaceAlpha) {
    // The overlay has no per-pixel alpha and shares the target's colour layout.
    struct Case {
        Uint32 target;
        Uint32 overlay;
    };
    // The ARGB8888 target is paired with an RGB888 overlay: red, green and blue sit in the same
    // bits, but the overlay has no alpha of its own.
    const Case cases[] = {{SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888},
                          {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888},
                          {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_BGR888}};
    for (const Case& c : cases) {
        for (Uint8 alpha : kAlphas) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(c.target)) + " alpha " + std::to_string(alpha));
            SurfacePtr ours = varied(c.target);
            SurfacePtr sdls = copy_of(ours.get());
            Drawing::darken_surface_alpha(ours.get(), alpha);
            sdl_overlay(sdls.get(), c.overlay, 255, alpha);
            EXPECT_EQ(raw_differences(ours.get(), sdls.get()), 0);
        }
    }
}

TEST(Drawing, DarkeningStaysInsideTheClipRectangle) {
    for (bool surface_alpha : {false, true}) {
        SurfacePtr ours = varied(SDL_PIXELFORMAT_RGB888);
        SurfacePtr sdls = copy_of(ours.get());
        // The clip covers x 30..130 and y 40..89. Its width of 101 leaves one pixel over after
        // groups of four, and its left edge is not at a multiple of four.
        const SDL_Rect clip{30, 40, 101, 50};
        SDL_SetClipRect(ours.get(), &clip);
        SDL_SetClipRect(sdls.get(), &clip);
        if (surface_alpha) {
            Drawing::darken_surface_alpha(ours.get(), 200);
            sdl_overlay(sdls.get(), SDL_PIXELFORMAT_RGB888, 255, 200);
        } else {
            Drawing::darken(ours.get(), 160);
            sdl_overlay(sdls.get(), SDL_PIXELFORMAT_ARGB8888, 160, 255);
        }
        EXPECT_EQ(raw_differences(ours.get(), sdls.get()), 0);
        SurfacePtr untouched = varied(SDL_PIXELFORMAT_RGB888);
        EXPECT_EQ(pixel_at(ours.get(), 29, 45), pixel_at(untouched.get(), 29, 45));
        // The first clipped column must really darken, or a routine that did nothing near the edge
        // could go unnoticed here. The original pixel is (30, 255, 104), so darkening is bound to
        // change it.
        EXPECT_NE(pixel_at(ours.get(), 30, 45), pixel_at(untouched.get(), 30, 45));
    }
}

TEST(Drawing, TheTwoOverlayKindsRoundDifferently) {
    // White under black at 200/255: the per-pixel overlay gives 255 * 55 >> 8 = 54, the surface
    // alpha overlay 255 - ceil(255 * 200 / 256) = 55. Hence two darkening routines.
    SurfacePtr zoom = filled(2, 2, SDL_PIXELFORMAT_RGB888, kWhite);
    SurfacePtr victory = filled(2, 2, SDL_PIXELFORMAT_RGB888, kWhite);
    Drawing::darken(zoom.get(), 200);
    Drawing::darken_surface_alpha(victory.get(), 200);
    // The results are one step apart, so these comparisons allow no tolerance; replacing one
    // routine with the other would fail here.
    EXPECT_EQ(pixel_at(zoom.get(), 1, 1), (Color{54, 54, 54, 255}));
    EXPECT_EQ(pixel_at(victory.get(), 1, 1), (Color{55, 55, 55, 255}));
}
