// Pixel tests of the table view: a headless match is drawn with GameUI and the window surface is
// read back. Positions and colours come from the table's fixed layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "anim/PlayCardAnimation.h"
#include "app/BoardGeometry.h"
#include "media/Drawing.h"
#include "media/ImageLoader.h"
#include "media/TextRenderer.h"
#include "support/Fixtures.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/CardCatalogue.h"
#include "view/GameUI.h"

namespace {
constexpr Color BACKGROUND{245, 245, 220};
constexpr Color BLACK{0, 0, 0};
constexpr Color BACK_GREY{100, 100, 100};
constexpr Color DECK_BLUE{50, 50, 180};
constexpr Color EMPTY_DECK_GREY{150, 150, 150};
constexpr Color BUTTON_GREEN{34, 139, 34};
constexpr Color BUTTON_GREY{100, 100, 100};
constexpr Color CONFIRM_BLUE{70, 140, 220};
constexpr Color SELECTION_GREEN{140, 255, 160};
constexpr Color PANEL_FILL{245, 245, 245};
constexpr Color PLAIN_CARD{255, 255, 200};
constexpr Color DERIVED_CARD{200, 200, 255};
constexpr Color HQ_CARD{255, 200, 200};

// A spot of the table that no layer but the background covers.
constexpr Point BLANK{600, 400};

Color rgb(Color c) {
    return Color{c.r, c.g, c.b, 255};
}

std::string describe(Color c) {
    std::string text = "(";
    for (const int channel : {int{c.r}, int{c.g}, int{c.b}}) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(channel);
    }
    return text + ")";
}

// Compares the colour channels of one pixel, naming the position on failure.
::testing::AssertionResult has_rgb(SDL_Surface* surface, int x, int y, Color expected) {
    Color actual = rgb(pixel_at(surface, x, y));
    if (actual == rgb(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe(actual)
                                         << ", expected " << describe(expected);
}

// Whether any pixel of the rectangle differs from `ground`: something was drawn there.
bool anything_drawn(SDL_Surface* surface, const Rect& area, Color ground) {
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (rgb(pixel_at(surface, x, y)) != rgb(ground)) return true;
        }
    }
    return false;
}

// How many pixels of the rectangle satisfy `match`.
template <typename Match>
int count_pixels(SDL_Surface* surface, const Rect& area, Match match) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) count += match(pixel_at(surface, x, y)) ? 1 : 0;
    }
    return count;
}

// Pixels as light as the zoom's hint (220, 220, 220); the dimmed table and shadows are darker.
int light_pixels(SDL_Surface* surface, const Rect& area) {
    return count_pixels(surface, area, [](Color c) { return c.r > 200 && c.g > 200 && c.b > 200; });
}

// Checks that `text` was copied with its top-left corner at (x, y) over a plain `ground`: the
// expected pixels are composed by copying the same rendering onto a ground of the window's
// format. Only the rows [first_row, last_row) of the text box are compared, so that a
// neighbouring line whose box overlaps this one does not count.
::testing::AssertionResult text_at(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color,
                                   int x, int y, Color ground, int first_row = 0, int last_row = 1 << 20) {
    SurfacePtr rendered = TextRenderer::render(font, text, color);
    if (!rendered) return ::testing::AssertionFailure() << "no font to render \"" << text << "\"";
    SurfacePtr expected(
        SDL_CreateRGBSurfaceWithFormat(0, rendered->w, rendered->h, 32, screen->format->format));
    Drawing::fill_all(expected.get(), ground);
    Drawing::blit(rendered.get(), expected.get(), 0, 0);
    int mismatches = 0;
    int inked = 0;
    for (int row = std::max(0, first_row); row < std::min(rendered->h, last_row); ++row) {
        for (int col = 0; col < rendered->w; ++col) {
            Color want = rgb(pixel_at(expected.get(), col, row));
            if (want != rgb(ground)) ++inked;
            if (rgb(pixel_at(screen, x + col, y + row)) != want) ++mismatches;
        }
    }
    if (inked == 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" has no ink in the compared rows";
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << mismatches << " pixels differ from \"" << text << "\" at (" << x << ", " << y << ")";
}

// The pixel that copying a window-sized black overlay onto a window-sized `ground` gives: per-pixel
// alpha (the zoom's dimming) or a whole-surface alpha (the victory screen), through SDL itself.
Color overlaid(SDL_Surface* screen, Color ground, Uint8 alpha, bool per_pixel_alpha) {
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, screen->format->format));
    Drawing::fill_all(target.get(), ground);
    SurfacePtr overlay(SDL_CreateRGBSurfaceWithFormat(
        0, screen->w, screen->h, 32,
        per_pixel_alpha ? Uint32{SDL_PIXELFORMAT_ARGB8888} : screen->format->format));
    if (per_pixel_alpha) {
        SDL_FillRect(overlay.get(), nullptr, SDL_MapRGBA(overlay->format, 0, 0, 0, alpha));
        SDL_SetSurfaceBlendMode(overlay.get(), SDL_BLENDMODE_BLEND);
    } else {
        SDL_FillRect(overlay.get(), nullptr, SDL_MapRGB(overlay->format, 0, 0, 0));
        SDL_SetSurfaceAlphaMod(overlay.get(), alpha);
        SDL_SetSurfaceBlendMode(overlay.get(), SDL_BLENDMODE_BLEND);
    }
    SDL_BlitSurface(overlay.get(), nullptr, target.get(), nullptr);
    return rgb(pixel_at(target.get(), BLANK.x, BLANK.y));
}

// The pixel that copying a surface with per-pixel alpha, filled with `rgba`, onto `ground` gives.
Color blended(SDL_Surface* screen, Color ground, Color rgba) {
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, screen->format->format));
    Drawing::fill_all(target.get(), ground);
    SurfacePtr layer = Drawing::create_alpha_surface(16, 16);
    Drawing::fill_all(layer.get(), rgba);
    Drawing::blit(layer.get(), target.get(), 0, 0);
    return rgb(pixel_at(target.get(), 8, 8));
}

CardPtr make_card(const std::string& name, bool derived = false) {
    return std::make_shared<Card>(name, derived);
}

constexpr MatchCard HQ{CardKind::Headquarters, false};

class ViewTest : public ::testing::Test {
  protected:
    explicit ViewTest(std::optional<std::filesystem::path> assets = std::nullopt) : game(std::move(assets)) {}

    SDL_Surface* screen() { return game->screen; }
    TTF_Font* font() { return game->font.get(); }
    TTF_Font* small_font() { return game->small_font.get(); }
    const SeatState& current() { return game.current(); }
    const SeatState& waiting() { return game.waiting(); }
    void draw() { game->draw(); }
    // Position changes, made through the match's set-up.
    void set_hand(int seat, std::vector<MatchCard> hand) {
        game.edit([&](MatchSetup& setup) { setup.seats[seat].hand = std::move(hand); });
    }
    void set_deck_size(std::size_t size) {
        game.edit([&](MatchSetup& setup) { setup.deck.resize(size, MatchCard{CardKind::Discard, false}); });
    }
    // Lays a seat's Headquarters face up on the table, as a random pick that lands on it does.
    void reveal_headquarters(int seat) {
        game.edit([&](MatchSetup& setup) {
            std::erase(setup.seats[seat].hand, HQ);
            setup.seats[seat].headquarters = HeadquartersState::Revealed;
        });
    }
    void decide(int winner) {
        game.edit([&](MatchSetup& setup) {
            setup.phase = MatchPhase::Decided;
            setup.winner = winner;
        });
    }

    TestGame game;
};

// ---------------------------------------------------------------------------------------------
// Fallback drawing without any picture.

TEST_F(ViewTest, BackgroundAndWaitingBacksUseFallbackColours) {
    set_hand(1 - game.seat(), std::vector<MatchCard>(2, MatchCard{CardKind::Discard, false}));
    draw();
    EXPECT_TRUE(has_rgb(screen(), BLANK.x, BLANK.y, BACKGROUND));
    for (int k = 0; k < 2; ++k) {
        const Rect slot = BoardGeometry::top_slot(k);
        EXPECT_TRUE(has_rgb(screen(), slot.x, slot.y, BLACK)) << "slot " << k;
        EXPECT_TRUE(has_rgb(screen(), slot.x + 1, slot.y + slot.h - 2, BLACK)) << "slot " << k;
        EXPECT_TRUE(has_rgb(screen(), slot.x + 2, slot.y + 2, BACK_GREY)) << "slot " << k;
        EXPECT_TRUE(has_rgb(screen(), slot.x + 55, slot.y + 75, BACK_GREY)) << "slot " << k;
    }
    // Only the leftmost slots hold backs.
    const Rect third = BoardGeometry::top_slot(2);
    EXPECT_TRUE(has_rgb(screen(), third.x + 55, third.y + 75, BACKGROUND));
}

TEST_F(ViewTest, EmptyWaitingHandDrawsNoBackAndCountsZero) {
    set_hand(1 - game.seat(), {});
    draw();
    for (int k = 0; k < BoardGeometry::max_cards; ++k) {
        const Rect slot = BoardGeometry::top_slot(k);
        EXPECT_FALSE(anything_drawn(screen(), slot, BACKGROUND)) << "slot " << k;
    }
    // Info line 2 at (20, 90); neighbouring lines' boxes may overlap its top and bottom rows.
    const int line_skip = TextRenderer::line_height(font());
    EXPECT_TRUE(text_at(screen(), font(), "对手手牌: 0 张", BLACK, 20, 90, BACKGROUND, line_skip - 35, 35));
}

TEST_F(ViewTest, InfoLinesShowPlayerPlaysAndDeck) {
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) { setup.plays_this_turn = 2; });
    set_deck_size(7);
    draw();
    const int line_skip = TextRenderer::line_height(font());
    const std::vector<std::pair<std::string, int>> lines = {
        {"当前玩家: 玩家1", 20},
        {"本回合出牌: 2/2", 55},
        {"对手手牌: " + std::to_string(waiting().hand.size()) + " 张", 90},
        {"牌堆剩余: 7 张", 125},
        {"右击可以查看卡牌详细信息", 195},
    };
    for (const auto& [text, y] : lines) {
        EXPECT_TRUE(text_at(screen(), font(), text, BLACK, 20, y, BACKGROUND, line_skip - 35, 35)) << text;
    }
}

// The deck stack: one copy per card up to five, each 2 pixels lower-right, the black frame around
// the bottom copy, and the count centred above the anchor.
TEST_F(ViewTest, DeckStackFollowsCardCount) {
    struct Case {
        int cards;
        int copies;
    };
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{5, 5}, Case{73, 5}}) {
        SCOPED_TRACE("deck of " + std::to_string(c.cards));
        set_deck_size(c.cards);
        draw();
        const int last = 2 * (c.copies - 1);
        // Inside the lower-right corner of the topmost copy (clear of the frame), and just beyond it.
        EXPECT_TRUE(has_rgb(screen(), 1050 + 107 + last, 300 + 147 + last, DECK_BLUE));
        EXPECT_TRUE(has_rgb(screen(), 1050 + 110 + last, 300 + 150 + last, BACKGROUND));
        EXPECT_TRUE(has_rgb(screen(), 1050, 300, BLACK));
        EXPECT_TRUE(has_rgb(screen(), 1051, 400, BLACK));
        EXPECT_TRUE(has_rgb(screen(), 1159, 400, BLACK));
        EXPECT_TRUE(has_rgb(screen(), 1052, 400, DECK_BLUE));
        if (c.copies > 1) {
            EXPECT_TRUE(has_rgb(screen(), 1160, 400, DECK_BLUE));
        }
        SurfacePtr count = TextRenderer::render(font(), std::to_string(c.cards), BLACK);
        ASSERT_TRUE(count);
        // The count's box reaches into the deck below it; compare the rows above the deck.
        const int top = 285 - count->h / 2;
        EXPECT_TRUE(text_at(screen(), font(), std::to_string(c.cards), BLACK, 1105 - count->w / 2, top,
                            BACKGROUND, 0, 300 - top));
    }
}

TEST_F(ViewTest, EmptyDeckShowsGreyFrameAndZero) {
    set_deck_size(0);
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1050, 300, EMPTY_DECK_GREY));
    EXPECT_TRUE(has_rgb(screen(), 1159, 449, EMPTY_DECK_GREY));
    EXPECT_TRUE(has_rgb(screen(), 1052, 302, BACKGROUND));
    EXPECT_TRUE(has_rgb(screen(), 1105, 375, BACKGROUND));
    SurfacePtr zero = TextRenderer::render(font(), "0", BLACK);
    ASSERT_TRUE(zero);
    const int top = 285 - zero->h / 2;
    EXPECT_TRUE(text_at(screen(), font(), "0", BLACK, 1105 - zero->w / 2, top, BACKGROUND, 0, 300 - top));
}

// Hand cards without pictures: fill by kind, square black outline, name and description only on
// cards other than the Headquarters.
TEST_F(ViewTest, HandCardsWithoutPicturesShowFillNameAndDescription) {
    game.skip_mulligan();
    set_hand(game.seat(), {HQ, {CardKind::Discard, false}, {CardKind::Obstacle, true}});
    draw();
    const std::vector<Color> fills = {HQ_CARD, PLAIN_CARD, DERIVED_CARD};
    for (int i = 0; i < 3; ++i) {
        const Rect slot = BoardGeometry::bottom_slot(i);
        EXPECT_TRUE(has_rgb(screen(), slot.x, slot.y, BLACK)) << "square corner of slot " << i;
        EXPECT_TRUE(has_rgb(screen(), slot.x + 1, slot.y + 1, BLACK));
        EXPECT_TRUE(has_rgb(screen(), slot.x + 2, slot.y + 2, fills[i])) << "slot " << i;
    }
    const Rect hq = BoardGeometry::bottom_slot(0);
    EXPECT_FALSE(anything_drawn(screen(), Rect{hq.x + 2, hq.y + 2, hq.w - 4, hq.h - 4}, HQ_CARD));

    const Rect plain = BoardGeometry::bottom_slot(1);
    SurfacePtr name = TextRenderer::render(small_font(), "弃牌", BLACK);
    SurfacePtr description =
        TextRenderer::render(small_font(), CardCatalogue::description_of("弃牌"), {50, 50, 50});
    ASSERT_TRUE(name && description);
    // Name centred 10 above the slot's centre; the description's box overlaps it, so compare only
    // the rows clear of it.
    const int name_top = 685 - name->h / 2;
    const int description_top = 705 - description->h / 2;
    EXPECT_TRUE(text_at(screen(), small_font(), "弃牌", BLACK, plain.x + 55 - name->w / 2, name_top,
                        PLAIN_CARD, 0, description_top - name_top));
    EXPECT_TRUE(text_at(screen(), small_font(), CardCatalogue::description_of("弃牌"), {50, 50, 50},
                        plain.x + 55 - description->w / 2, description_top, PLAIN_CARD,
                        name_top + name->h - description_top));

    const Rect obstacle = BoardGeometry::bottom_slot(2);
    EXPECT_TRUE(text_at(screen(), small_font(), "结束回合", {50, 50, 50},
                        obstacle.x + 55 - TextRenderer::render(small_font(), "结束回合", BLACK)->w / 2,
                        description_top, DERIVED_CARD, name_top + name->h - description_top));
    // Nothing beyond the hand.
    const Rect fourth = BoardGeometry::bottom_slot(3);
    EXPECT_FALSE(anything_drawn(screen(), fourth, BACKGROUND));
}

TEST_F(ViewTest, HeadquartersIsMarkedNotReturnableOnlyDuringMulligan) {
    ASSERT_EQ(game.match().phase(), MatchPhase::Mulligan);
    set_hand(game.seat(), {HQ, {CardKind::Discard, false}});
    SurfacePtr mark = TextRenderer::render(small_font(), "不可置换", {255, 0, 0});
    ASSERT_TRUE(mark);
    const Rect hq = BoardGeometry::bottom_slot(0);
    draw();
    EXPECT_TRUE(text_at(screen(), small_font(), "不可置换", {255, 0, 0}, hq.x + 55 - mark->w / 2,
                        750 - mark->h / 2, HQ_CARD));
    game.skip_mulligan();
    set_hand(game.seat(), {HQ});
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{hq.x + 2, hq.y + 2, hq.w - 4, hq.h - 4}, HQ_CARD));
}

// ---------------------------------------------------------------------------------------------
// Pictures replace the drawn fallbacks.

constexpr Color BACKGROUND_PICTURE{12, 34, 56};
constexpr Color BACK_PICTURE{90, 20, 120};
constexpr Color DECK_PICTURE{20, 160, 160};
constexpr Color CARD_PICTURE{230, 120, 0};
constexpr Color HQ_PICTURE{10, 200, 30};

// An asset tree with one plain-coloured picture for the background, the card back, the deck,
// the Discard kind and the Headquarters; built before the game that loads it.
struct PictureAssets {
    PictureAssets()
        : written(write_png(dir.path() / "ui" / "background.png", 40, 30, BACKGROUND_PICTURE) &&
                  write_png(dir.path() / "ui" / "card_back.png", 55, 75, BACK_PICTURE) &&
                  write_png(dir.path() / "ui" / "deck_stack.png", 55, 75, DECK_PICTURE) &&
                  write_png(dir.path() / "cards" / "弃牌.png", 55, 75, CARD_PICTURE) &&
                  write_png(dir.path() / "cards" / "总部.png", 55, 75, HQ_PICTURE)) {}
    TempDir dir;
    bool written;
};

class PictureTableTest : public PictureAssets, public ViewTest {
  protected:
    PictureTableTest() : ViewTest(dir.path()) {}
};

TEST_F(PictureTableTest, PicturesReplaceTheFallbacks) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    reveal_headquarters(game.seat());
    ASSERT_TRUE(game->cached_image("弃牌"));
    set_hand(game.seat(), {{CardKind::Discard, false}});
    ASSERT_GE(game.match().deck().size(), 5u);
    draw();

    EXPECT_TRUE(has_rgb(screen(), BLANK.x, BLANK.y, BACKGROUND_PICTURE));
    // Backs carry no outline over their picture.
    const Rect back = BoardGeometry::top_slot(0);
    EXPECT_TRUE(has_rgb(screen(), back.x, back.y, BACK_PICTURE));
    EXPECT_TRUE(has_rgb(screen(), back.x + 55, back.y + 75, BACK_PICTURE));
    // The deck: five copies of its picture, framed black at the anchor.
    EXPECT_TRUE(has_rgb(screen(), 1050, 300, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 1052, 400, DECK_PICTURE));
    EXPECT_TRUE(has_rgb(screen(), 1167, 457, DECK_PICTURE));
    // A hand card with a picture: outline 2, no text over it.
    const Rect slot = BoardGeometry::bottom_slot(0);
    EXPECT_TRUE(has_rgb(screen(), slot.x + 1, slot.y + 1, BLACK));
    EXPECT_FALSE(
        anything_drawn(screen(), Rect{slot.x + 2, slot.y + 2, slot.w - 4, slot.h - 4}, CARD_PICTURE));
    // The revealed Headquarters: its picture with an outline 3 wide.
    EXPECT_TRUE(has_rgb(screen(), 22, 502, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 23, 503, HQ_PICTURE));

    // Without a deck picture the deck shows the card back; without both, the drawn stack.
    game->ui->deck_image = nullptr;
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1052, 400, BACK_PICTURE));
    game->ui->card_back_image = nullptr;
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1052, 400, DECK_BLUE));
    EXPECT_TRUE(has_rgb(screen(), back.x + 55, back.y + 75, BACK_GREY));
}

// ---------------------------------------------------------------------------------------------
// Revealed Headquarters follow the turn.

TEST_F(ViewTest, RevealedHeadquartersPlacesSwapWithTheTurn) {
    game.skip_mulligan();
    reveal_headquarters(game.seat());
    const SDL_Rect own{20, 500, 110, 150};
    const SDL_Rect opponent{920, 100, 110, 150};

    draw();
    EXPECT_TRUE(has_rgb(screen(), own.x + 55, own.y + 75, {0, 0, 180}));
    EXPECT_TRUE(has_rgb(screen(), own.x + 2, own.y + 2, BLACK));
    EXPECT_TRUE(has_rgb(screen(), own.x + 3, own.y + 3, {0, 0, 180}));
    EXPECT_TRUE(has_rgb(screen(), opponent.x + 55, opponent.y + 75, BACKGROUND));
    EXPECT_TRUE(text_at(screen(), small_font(), "(我: 玩家1)", {255, 255, 255}, 20, 656, BACKGROUND));

    game.edit([](MatchSetup& setup) { setup.current_seat = 1 - setup.current_seat; });
    draw();
    EXPECT_TRUE(has_rgb(screen(), opponent.x + 55, opponent.y + 75, {180, 0, 0}));
    EXPECT_TRUE(has_rgb(screen(), opponent.x + 2, opponent.y + 2, BLACK));
    EXPECT_TRUE(has_rgb(screen(), opponent.x + 3, opponent.y + 3, {180, 0, 0}));
    EXPECT_TRUE(has_rgb(screen(), own.x + 55, own.y + 75, BACKGROUND));
    EXPECT_TRUE(text_at(screen(), small_font(), "(玩家1)", {255, 255, 255}, 920, 256, BACKGROUND));
}

TEST_F(ViewTest, HeadquartersInHandOrDestroyedIsNotOnTheTable) {
    game.skip_mulligan();
    // Back in the hand (taken back by a heal), and destroyed: off the hand and off the table.
    game.edit([](MatchSetup& setup) {
        setup.seats[setup.current_seat].headquarters = HeadquartersState::InHand;
        std::erase(setup.seats[1 - setup.current_seat].hand, HQ);
        setup.seats[1 - setup.current_seat].headquarters = HeadquartersState::Destroyed;
    });
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{20, 500, 110, 150}, BACKGROUND));
    EXPECT_FALSE(anything_drawn(screen(), Rect{920, 100, 110, 150}, BACKGROUND));
}

// ---------------------------------------------------------------------------------------------
// Buttons and the mulligan.

TEST_F(ViewTest, EndTurnButtonIsGreyWhileADrawFlightRuns) {
    game.skip_mulligan();
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1052, 22, BUTTON_GREEN));

    // The turn passes; the next seat's turn-start draw flies to its first free slot.
    set_hand(1 - game.seat(), {HQ});
    game.edit([](MatchSetup& setup) { setup.deck.back() = MatchCard{CardKind::Discard, false}; });
    ASSERT_TRUE(game.end_turn().accepted);
    const int slot = static_cast<int>(current().hand.size());
    ASSERT_EQ(game.match().pending_draws().size(), 1u);
    game->update();
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1052, 22, BUTTON_GREY));
    const Rect target = BoardGeometry::bottom_slot(slot);
    EXPECT_TRUE(has_rgb(screen(), target.x + 55, target.y + 75, BACKGROUND))
        << "the slot stays empty in flight";

    game.run_until_idle();
    draw();
    EXPECT_TRUE(has_rgb(screen(), 1052, 22, BUTTON_GREEN));
    EXPECT_TRUE(has_rgb(screen(), target.x + 2, target.y + 2, PLAIN_CARD));
}

TEST_F(ViewTest, MulliganShowsConfirmButtonSelectionFrameAndBanner) {
    ASSERT_EQ(game.match().phase(), MatchPhase::Mulligan);
    ASSERT_GE(current().hand.size(), 2u);
    // 4 lies beyond the hand of "玩家1" and is not framed.
    game.edit([](MatchSetup& setup) { setup.mulligan_selection = {1, 4}; });
    ASSERT_LT(current().hand.size(), 5u);
    draw();

    EXPECT_TRUE(has_rgb(screen(), 1052, 742, CONFIRM_BLUE));
    EXPECT_TRUE(has_rgb(screen(), 1052, 22, BUTTON_GREEN));
    const Rect selected = BoardGeometry::bottom_slot(1);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_TRUE(has_rgb(screen(), selected.x - d, selected.y + 75, SELECTION_GREEN)) << d;
        EXPECT_TRUE(has_rgb(screen(), selected.x + 55, selected.y + selected.h - 1 + d, SELECTION_GREEN))
            << d;
    }
    EXPECT_TRUE(has_rgb(screen(), selected.x - 5, selected.y + 75, BACKGROUND));
    EXPECT_TRUE(has_rgb(screen(), selected.x, selected.y + 75, BLACK));
    const Rect beyond = BoardGeometry::bottom_slot(4);
    EXPECT_FALSE(anything_drawn(screen(), Rect{beyond.x - 4, beyond.y - 4, 118, 158}, BACKGROUND));
    EXPECT_TRUE(
        text_at(screen(), font(), "手牌置换阶段 - 玩家1 (请选择要置换的牌)", BLACK, 20, 500, BACKGROUND));

    // Clicking the card again clears the frame in the next frame.
    game.edit([](MatchSetup& setup) { setup.mulligan_selection.clear(); });
    draw();
    EXPECT_TRUE(has_rgb(screen(), selected.x - 2, selected.y + 75, BACKGROUND));
}

// Once the current player has confirmed, the button and the opaque frames go; a selection left
// over would show only as the hand's translucent underlay around the card.
TEST_F(ViewTest, ConfirmedMulliganHidesButtonAndFrames) {
    game.edit([](MatchSetup& setup) {
        setup.mulligan_selection = {1};
        setup.seats[setup.current_seat].mulligan_done = true;
    });
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{1050, 740, 130, 40}, BACKGROUND));
    const Rect slot = BoardGeometry::bottom_slot(1);
    const Color underlay = blended(screen(), BACKGROUND, {140, 255, 160, 150});
    EXPECT_NE(underlay, rgb(SELECTION_GREEN));
    for (int d = 1; d <= 4; ++d) EXPECT_TRUE(has_rgb(screen(), slot.x - d, slot.y + 75, underlay)) << d;
    EXPECT_TRUE(has_rgb(screen(), slot.x - 5, slot.y + 75, BACKGROUND));
    EXPECT_TRUE(text_at(screen(), font(), "手牌置换阶段 - 玩家1 (已完成)", BLACK, 20, 500, BACKGROUND));
}

TEST_F(ViewTest, NoMulliganLayerAfterThePhase) {
    game.skip_mulligan();
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{1050, 740, 130, 40}, BACKGROUND));
    EXPECT_FALSE(anything_drawn(screen(), Rect{20, 500, 280, 40}, BACKGROUND));
}

// ---------------------------------------------------------------------------------------------
// Victory screen and layer order.

// A drawn match shows 平局 where a victory names the winner: the gold ink is as wide as that word.
TEST_F(ViewTest, ADrawShowsTheDrawInsteadOfAWinner) {
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) {
        setup.phase = MatchPhase::Decided;
        setup.drawn = true;
    });
    draw();
    SurfacePtr title = TextRenderer::render(game->victory_font.get(), "平局", {255, 215, 0});
    ASSERT_TRUE(title);
    int left = 1200, right = -1;
    for (int y = 290; y < 410; ++y) {
        for (int x = 0; x < 1200; ++x) {
            if (rgb(pixel_at(screen(), x, y)) != Color{255, 215, 0}) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ASSERT_GE(right, left) << "no gold title";
    EXPECT_LE(right - left + 1, title->w);
    EXPECT_GE(right - left + 1, title->w / 2);
    EXPECT_NEAR((left + right) / 2.0, 600, 6);
}

TEST_F(ViewTest, VictoryScreenDarkensTableAndLogUnderARunningAnimation) {
    game.skip_mulligan();
    decide(0);
    // A play animation still under way, its card at (700, 560) at table size.
    game->animating_card_obj = std::make_unique<PlayCardAnimation>(make_card("弃牌"), PointF{700, 560});
    draw();

    const Color dark_background = overlaid(screen(), BACKGROUND, 200, false);
    EXPECT_NE(dark_background, rgb(BACKGROUND));
    EXPECT_TRUE(has_rgb(screen(), BLANK.x, BLANK.y, dark_background));
    // The table layers are gone: button, backs and deck show darkened background.
    EXPECT_TRUE(has_rgb(screen(), 1052, 22, dark_background));
    EXPECT_TRUE(has_rgb(screen(), 305 + 55, 20 + 75, dark_background));
    EXPECT_TRUE(has_rgb(screen(), 1100, 400, dark_background));
    // The log panel lies darkened under the overlay (its bottom margin holds no text).
    EXPECT_TRUE(has_rgb(screen(), 455, 495, overlaid(screen(), PANEL_FILL, 200, false)));
    // The animation is drawn last, at full brightness.
    EXPECT_TRUE(has_rgb(screen(), 700 + 10, 560 + 10, PLAIN_CARD));

    // The two texts, centred on x 600: the gold line around y 350, the white hint around y 450.
    // Their ink's horizontal extent is checked for centring within a few pixels of side bearing.
    struct Ink {
        Color colour;
        Rect band;
    };
    for (const Ink& ink :
         {Ink{{255, 215, 0}, {0, 290, 1200, 120}}, Ink{{255, 255, 255}, {0, 425, 1200, 50}}}) {
        int left = 1200, right = -1;
        for (int y = ink.band.y; y < ink.band.y + ink.band.h; ++y) {
            for (int x = 0; x < 1200; ++x) {
                if (rgb(pixel_at(screen(), x, y)) != rgb(ink.colour)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_GE(right, 0) << "no ink of " << describe(ink.colour);
        EXPECT_NEAR((left + right) / 2.0, 600, 6) << describe(ink.colour);
    }
}

// ---------------------------------------------------------------------------------------------
// Log panel.

TEST_F(ViewTest, LogPanelIsFramedAndStacksLinesUpwardFromTheBottom) {
    game->log_messages.clear();
    for (int i = 0; i < 20; ++i) game->log_messages.push_back("消息" + std::to_string(i));
    draw();
    EXPECT_TRUE(has_rgb(screen(), 10, 250, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 11, 499, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 459, 300, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 455, 495, PANEL_FILL));

    // Line k from the bottom has its top at 490 - k * (h + 2) and is drawn while that is >= 255.
    const int h = TextRenderer::line_height(small_font());
    ASSERT_GT(h, 0);
    const int fit = std::min(12, (490 - 255) / (h + 2));
    for (int k = 1; k <= fit; ++k) {
        // The box of the line above may overlap this one's top rows; the line below starts h + 2 lower.
        const std::string text = "消息" + std::to_string(20 - k);
        SurfacePtr rendered = TextRenderer::render(small_font(), text, BLACK);
        ASSERT_TRUE(rendered);
        const int overlap = k < fit ? std::max(0, rendered->h - (h + 2)) : 0;
        EXPECT_TRUE(
            text_at(screen(), small_font(), text, BLACK, 15, 490 - k * (h + 2), PANEL_FILL, overlap, h + 2))
            << "line " << k;
    }
    // Above the last line that fits the panel is empty.
    const int top_of_last = 490 - fit * (h + 2);
    EXPECT_FALSE(anything_drawn(screen(), Rect{12, 252, 446, top_of_last - 252}, PANEL_FILL));
}

TEST_F(ViewTest, EmptyLogDrawsTheEmptyPanel) {
    game->log_messages.clear();
    game->log_messages.push_back("");
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{12, 252, 446, 246}, PANEL_FILL));
}

// ---------------------------------------------------------------------------------------------
// Zoom overlay.

TEST_F(ViewTest, ZoomWithoutPictureShowsTheDrawnFaceOverDimmedTable) {
    game.skip_mulligan();
    game->ui->open_zoom(make_card("弃牌"));
    draw();
    // Dimmed background beside the card.
    EXPECT_TRUE(has_rgb(screen(), 100, 50, overlaid(screen(), BACKGROUND, 160, true)));
    // 420 x 600 face at (390, 100) with a black frame 3 wide.
    EXPECT_TRUE(has_rgb(screen(), 390, 100, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 392, 400, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 809, 400, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 400, 110, PLAIN_CARD));
    EXPECT_TRUE(has_rgb(screen(), 389, 400, overlaid(screen(), PANEL_FILL, 160, true)))
        << "the log panel, dimmed";
    // The hint sits 10 pixels below the card.
    const int hint_h = TextRenderer::line_height(small_font());
    EXPECT_GT(light_pixels(screen(), Rect{520, 710, 160, hint_h}), 0);
    EXPECT_EQ(light_pixels(screen(), Rect{520, 700, 160, 10}), 0);

    game->ui->open_zoom(game->card_for(HQ));
    draw();
    EXPECT_FALSE(anything_drawn(screen(), Rect{393, 103, 414, 594}, HQ_CARD)) << "plain Headquarters face";

    game->ui->close_zoom();
    draw();
    EXPECT_TRUE(has_rgb(screen(), 100, 50 + 500, BACKGROUND));
    EXPECT_TRUE(has_rgb(screen(), BLANK.x, BLANK.y, BACKGROUND));
}

TEST_F(ViewTest, ZoomShowsAWaitingCardFaceUpOverTheVictoryScreen) {
    game.skip_mulligan();
    decide(1);
    game->ui->open_zoom(game->card_for(HQ));
    draw();
    EXPECT_TRUE(has_rgb(screen(), 400, 110, HQ_CARD));
}

// Picture fixtures written as PNG files, so they pass through the real loader.
class ZoomPictureTest : public ViewTest {
  protected:
    SharedSurface load_picture(int w, int h, Color color) {
        const auto file = dir.path() / ("zoom_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        if (!write_png(file, w, h, color)) return nullptr;
        SurfacePtr picture = ImageLoader::load(file, true, screen());
        return picture ? share_surface(std::move(picture)) : nullptr;
    }

    TempDir dir;
};

TEST_F(ZoomPictureTest, PicturesAreFittedGrownAndCentred) {
    struct Case {
        int w, h;
        Rect shown;
        int hint_top;
    };
    // An emptied table, so that the points beside the card show only the dimmed background or
    // the dimmed log panel.
    game.skip_mulligan();
    set_hand(0, {});
    set_hand(1, {});
    game->log_messages.clear();
    const Rect panel_inside{12, 252, 446, 246};
    auto dimmed_at = [&](int x, int y) {
        return overlaid(screen(), panel_inside.contains(x, y) ? PANEL_FILL : BACKGROUND, 160, true);
    };
    const Color picture_colour{200, 40, 40};
    const int h = TextRenderer::line_height(small_font());
    for (const Case& c :
         {Case{110, 150, {512, 280, 176, 240}, 530}, Case{440, 600, {395, 120, 410, 560}, 690},
          Case{900, 45, {240, 368, 720, 64}, 442}, Case{30, 40, {568, 368, 64, 64}, 442}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SharedSurface picture = load_picture(c.w, c.h, picture_colour);
        ASSERT_TRUE(picture);
        game->ui->open_zoom(make_card("弃牌"), picture);
        draw();
        const Rect& r = c.shown;
        // The frame is 3 pixels wide inside the rectangle; the picture fills the rest.
        EXPECT_TRUE(has_rgb(screen(), r.x, r.y, BLACK));
        EXPECT_TRUE(has_rgb(screen(), r.x + 2, r.y + 2, BLACK));
        EXPECT_TRUE(has_rgb(screen(), r.x + r.w - 1, r.y + r.h - 1, BLACK));
        EXPECT_TRUE(has_rgb(screen(), r.x + 3, r.y + 3, picture_colour));
        EXPECT_TRUE(has_rgb(screen(), r.x + r.w - 4, r.y + r.h - 4, picture_colour));
        // Just outside the rectangle, left, right and above: the dimmed table.
        for (Point p : {Point{r.x - 1, r.y + r.h / 2}, Point{r.x + r.w, r.y + r.h / 2},
                        Point{r.x + r.w / 2, r.y - 1}}) {
            EXPECT_TRUE(has_rgb(screen(), p.x, p.y, dimmed_at(p.x, p.y)));
        }
        // The hint lies in the band from hint_top, nothing as light in the 10 rows above it.
        EXPECT_GT(light_pixels(screen(), Rect{520, c.hint_top, 160, h}), 0);
        EXPECT_EQ(light_pixels(screen(), Rect{520, c.hint_top - 10, 160, 10}), 0);
    }
}

TEST_F(ZoomPictureTest, TransparentPictureShowsWhiteUnderlay) {
    SharedSurface picture = load_picture(110, 150, Color{10, 10, 10, 0});
    ASSERT_TRUE(picture);
    game->ui->open_zoom(make_card("弃牌"), picture);
    draw();
    EXPECT_TRUE(has_rgb(screen(), 512 + 88, 280 + 120, {255, 255, 255}));
    EXPECT_TRUE(has_rgb(screen(), 512 + 3, 280 + 3, {255, 255, 255}));
}

TEST_F(ZoomPictureTest, CardImageIsTheDefaultAndAnUnusablePictureFallsBackToTheFace) {
    CardPtr card = make_card("弃牌");
    card->image = load_picture(30, 40, Color{0, 120, 0});
    ASSERT_TRUE(card->image);
    game->ui->open_zoom(card);
    draw();
    EXPECT_TRUE(has_rgb(screen(), 568 + 5, 368 + 5, {0, 120, 0}));

    // A picture of zero width cannot be measured or scaled: the 420 x 600 face replaces it.
    SurfacePtr empty(SDL_CreateRGBSurfaceWithFormat(0, 0, 10, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(empty);
    game->ui->zoom_surface = share_surface(std::move(empty));
    game->ui->zoom_card->image = nullptr;
    draw();
    EXPECT_TRUE(has_rgb(screen(), 390, 100, BLACK));
    EXPECT_TRUE(has_rgb(screen(), 400, 110, PLAIN_CARD));
}
}  // namespace
