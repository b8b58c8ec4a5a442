// Tests of the shared card face and drop shadow: face size, fill choice, rounded outline and name,
// and the shadow's size, opacity and place under its rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "media/Drawing.h"
#include "media/ImageLoader.h"
#include "support/Fixtures.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/CardCatalogue.h"
#include "view/CardRenderer.h"

namespace {
// Renders card faces and shadows into off-screen surfaces and checks single pixels, counts of dark
// pixels or the bounds of what was painted. The fixture supplies a headless game whose small font
// is passed to the face renderer, while the shadow is drawn onto a plain white surface made in its
// own test. Tables of cases drive most tests, with a trace naming the failing case. A surface is
// asserted to exist before its pixels are read, because a null one would end in a crash instead of
// a failed test.
constexpr Color WHITE{255, 255, 255};

// Forces alpha to 255 so that a comparison depends on the colour channels alone, for surfaces
// without alpha or pixels whose alpha is not under test.
Color rgb(Color c) {
    return Color{c.r, c.g, c.b, 255};
}

// Pixels of the rectangle that are dark and opaque, as the black name text is.
int dark_pixels(SDL_Surface* surface, const Rect& area) {
    // Antialiased glyph edges blend with the fill, so the limit of 100 counts the dark core of the
    // strokes and near-black blends. A negative width or height gives no loop pass and a count of
    // 0.
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            Color c = pixel_at(surface, x, y);
            if (c.a == 255 && c.r < 100 && c.g < 100 && c.b < 100) ++count;
        }
    }
    return count;
}

// The face without its outline band, rounded corners included (radius 6).
Rect inside_outline(int w, int h) {
    // A 110 x 150 face leaves x 7 to 102 and y 7 to 142, so black outline pixels can't be mistaken
    // for a name.
    return Rect{7, 7, w - 14, h - 14};
}

// The faces need the real small font, which the headless game opens.
class CardRendererTest : public ::testing::Test {
  protected:
    // The pointer is borrowed from the game and must not outlive the fixture, which GoogleTest
    // builds afresh for each test.
    TTF_Font* small_font() { return game->small_font.get(); }
    TestGame game;
};

TEST_F(CardRendererTest, FaceSizeIsAtLeastOnePixelAndTheNameNeedsMoreThan30) {
    Card card("弃牌");
    ASSERT_TRUE(small_font());
    struct Case {
        int width, height;
        int w, h;
        bool named;
    };
    // Width 0 and height -5 are both raised to 1. Widths 30 and 31 sit on either side of the limit
    // at which the name appears, with the height kept at 150 so that only the width decides.
    for (const Case& c : {Case{0, -5, 1, 1, false}, Case{30, 150, 30, 150, false},
                          Case{31, 150, 31, 150, true}, Case{110, 150, 110, 150, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SurfacePtr face = CardRenderer::render_card_surface(card, c.width, c.height, small_font());
        ASSERT_TRUE(face);
        EXPECT_EQ(face->w, c.w);
        EXPECT_EQ(face->h, c.h);
        EXPECT_TRUE(face->format->Amask != 0) << "faces carry per-pixel alpha";
        // At 14 pixels or less the inset area has no width left to search; the 30-wide face still
        // has 16 columns.
        if (c.w > 14) {
            const int dark = dark_pixels(face.get(), inside_outline(c.w, c.h));
            EXPECT_EQ(dark > 0, c.named) << dark << " dark pixels inside the outline";
        }
    }
}

TEST_F(CardRendererTest, FillColourFollowsDerivedThenHeadquarters) {
    const Color override_colour{1, 2, 3};
    struct Case {
        const char* name;
        bool derived;
        std::optional<Color> override_fill;
        Color expected;
        bool named;
    };
    // The rows fix the precedence: a derived card keeps its own fill even when an override is
    // given, and so does the headquarters, which also carries no name. Other cards take the
    // override, or the default without one.
    for (const Case& c : {
             Case{"弃牌", false, std::nullopt, CardRenderer::DEFAULT_FILL, true},
             Case{"弃牌", false, override_colour, override_colour, true},
             Case{CardCatalogue::OBSTACLE, true, std::nullopt, CardRenderer::DERIVED_FILL, true},
             Case{CardCatalogue::OBSTACLE, true, override_colour, CardRenderer::DERIVED_FILL, true},
             Case{CardCatalogue::HEADQUARTERS, false, override_colour, CardRenderer::HEADQUARTERS_FILL,
                  false},
         }) {
        SCOPED_TRACE(std::string(c.name) + (c.derived ? " derived" : "") +
                     (c.override_fill ? " override" : ""));
        Card card(c.name, c.derived);
        for (auto [w, h] : {std::pair{110, 150}, std::pair{420, 600}}) {
            SurfacePtr face = CardRenderer::render_card_surface(card, w, h, small_font(), c.override_fill);
            ASSERT_TRUE(face);
            // Point (10, 10) is inside the outline and its corner arc, yet far from the centred
            // name, so it shows bare fill at both sizes. The expected alpha of 255 also requires
            // the fill to be opaque.
            EXPECT_EQ(pixel_at(face.get(), 10, 10), (Color{c.expected.r, c.expected.g, c.expected.b, 255}));
            EXPECT_EQ(dark_pixels(face.get(), inside_outline(w, h)) > 0, c.named);
        }
    }
}

TEST_F(CardRendererTest, OutlineIsBlackTwoWideWithRoundedCorners) {
    Card card("弃牌");
    SurfacePtr face = CardRenderer::render_card_surface(card, 110, 150, small_font());
    ASSERT_TRUE(face);
    EXPECT_EQ(pixel_at(face.get(), 0, 75), (Color{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(face.get(), 1, 75), (Color{0, 0, 0, 255}));
    // Columns 0 and 1 are black and column 2 is already fill, which pins the width at exactly two.
    // Row 75 is halfway down, clear of the rounded corners.
    EXPECT_EQ(pixel_at(face.get(), 2, 75), (Color{255, 255, 200, 255}));
    EXPECT_EQ(pixel_at(face.get(), 55, 149), (Color{0, 0, 0, 255}));
    // Only the outline is rounded: the very corners lie outside it and show the square fill.
    EXPECT_EQ(pixel_at(face.get(), 0, 0), (Color{255, 255, 200, 255}));
    EXPECT_EQ(pixel_at(face.get(), 109, 149), (Color{255, 255, 200, 255}));
}

TEST_F(CardRendererTest, PictureIsScaledUnderOutlineAndName) {
    TempDir dir;
    const auto file = dir.path() / "picture.png";
    // The picture is half the face's size in both directions, so it must be doubled to reach the
    // far sample at (106, 140).
    ASSERT_TRUE(write_png(file, 55, 75, Color{230, 120, 0}));
    Card card("弃牌");
    card.image = share_surface(ImageLoader::load(file, true, game->screen));
    ASSERT_TRUE(card.image);
    // The override differs from the picture's orange, so the samples below also prove that the
    // picture hides the fill.
    SurfacePtr face = CardRenderer::render_card_surface(card, 110, 150, small_font(), Color{1, 2, 3});
    ASSERT_TRUE(face);
    EXPECT_EQ(rgb(pixel_at(face.get(), 10, 10)), (Color{230, 120, 0}));
    EXPECT_EQ(rgb(pixel_at(face.get(), 106, 140)), (Color{230, 120, 0}));
    EXPECT_EQ(pixel_at(face.get(), 0, 75), (Color{0, 0, 0, 255}));
    // The name is written over the picture's centre.
    EXPECT_GT(dark_pixels(face.get(), Rect{20, 55, 70, 40}), 0);
}

// The shadow ellipse: 90 % of the width by 22 % of the height, alpha intensity x 120, centred
// under the rectangle with its middle on the bottom edge.
TEST_F(CardRendererTest, ShadowSizeOpacityAndPlace) {
    struct Case {
        Rect rect;
        double intensity;
        Rect ellipse;
        Uint8 alpha;
    };
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 1200, 800, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(target);
    // For the first row, 110 x 0.9 gives 99 and 150 x 0.22 gives 33; x is 100 + 11 / 2 = 105 and y
    // is 200 - 33 / 2 = 184, with halves cut to whole pixels. The 1 x 1 row shows that neither
    // side of the ellipse drops below one pixel.
    for (const Case& c : {Case{{100, 50, 110, 150}, 0.6, {105, 184, 99, 33}, 72},
                          Case{{100, 50, 148, 202}, 0.6, {107, 230, 133, 44}, 72},
                          Case{{390, 100, 420, 600}, 0.7, {411, 634, 378, 132}, 84},
                          Case{{100, 50, 110, 150}, 0.5, {105, 184, 99, 33}, 60},
                          Case{{300, 300, 1, 1}, 0.6, {300, 301, 1, 1}, 72}}) {
        SCOPED_TRACE(std::to_string(c.rect.w) + "x" + std::to_string(c.rect.h));
        // The target is reused, so the previous case's shadow must be wiped before the bounds are
        // measured.
        Drawing::fill_all(target.get(), WHITE);
        CardRenderer::draw_shadow(target.get(), c.rect, c.intensity, 1.0);
        // The bounds start inverted so the first painted pixel replaces all four. If nothing is
        // painted, the width comes out negative and the comparison fails.
        int left = 1200, top = 800, right = -1, bottom = -1;
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 1200; ++x) {
                if (rgb(pixel_at(target.get(), x, y)) == WHITE) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ((Rect{left, top, right - left + 1, bottom - top + 1}), c.ellipse);

        // The middle of the ellipse is black at the case's alpha over white.
        SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGB888));
        Drawing::fill_all(expected.get(), WHITE);
        SurfacePtr layer = Drawing::create_alpha_surface(4, 4);
        // Blending through the same kind of blit yields the expected grey with SDL's own rounding,
        // instead of a hand-computed value; alpha 72 over white comes to about 183.
        Drawing::fill_all(layer.get(), Color{0, 0, 0, c.alpha});
        Drawing::blit(layer.get(), expected.get(), 0, 0);
        EXPECT_EQ(rgb(pixel_at(target.get(), c.ellipse.x + c.ellipse.w / 2, c.ellipse.y + c.ellipse.h / 2)),
                  rgb(pixel_at(expected.get(), 1, 1)));
    }
}
}  // namespace
