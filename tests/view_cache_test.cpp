// The view keeps scaled pictures, rendered texts and composed layers between frames. These tests
// draw the same match with the game's own view (keeping) and with a second view that draws every
// frame from scratch, and compare the window's pixel rows byte for byte after every change of
// state between frames.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/BoardGeometry.h"
#include "media/Scaling.h"
#include "media/SdlHandles.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"
#include "view/CardCatalogue.h"
#include "view/GameUI.h"
#include "view/LruCache.h"
#include "view/TablePresenter.h"

namespace {
// A picture whose every pixel tells where it came from: gradients seeded per picture, so a
// wrong picture, a wrong size or a stale copy changes the pixels. `corners` leaves transparent
// corners, as card art has.
bool write_pattern_png(const std::filesystem::path& path, int width, int height, unsigned seed,
                       bool corners) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (error || !surface || SDL_LockSurface(surface.get()) != 0) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            const bool corner = corners && (x < 4 || x >= width - 4) && (y < 4 || y >= height - 4);
            const Uint32 alpha = corner ? 0u : 255u;
            row[x] = alpha << 24 | ((seed * 40 + x * 3) & 255u) << 16 | ((seed * 70 + y * 5) & 255u) << 8 |
                     ((seed * 13 + (x ^ y)) & 255u);
        }
    }
    SDL_UnlockSurface(surface.get());
    return IMG_SavePNG(surface.get(), path.string().c_str()) == 0;
}

// Pictures for the background, the back, the deck and every card kind at table size, and
// enlarged pictures for two kinds.
struct PatternAssets {
    PatternAssets() {
        written = write_pattern_png(dir.path() / "ui" / "background.png", 300, 200, 1, false) &&
                  write_pattern_png(dir.path() / "ui" / "card_back.png", 55, 75, 2, true) &&
                  write_pattern_png(dir.path() / "ui" / "deck_stack.png", 55, 75, 3, true) &&
                  write_pattern_png(dir.path() / "cards" / "弃牌1.png", 440, 600, 4, true) &&
                  write_pattern_png(dir.path() / "cards" / "补给链1.png", 220, 300, 5, true);
        unsigned seed = 10;
        std::vector<std::string> kinds = {CardCatalogue::HEADQUARTERS, CardCatalogue::OBSTACLE};
        for (const auto& [name, count] : CardCatalogue::deck_composition()) kinds.push_back(name);
        for (const std::string& kind : kinds) {
            written =
                written && write_pattern_png(dir.path() / "cards" / (kind + ".png"), 110, 150, seed++, true);
        }
    }
    TempDir dir;
    bool written = false;
};

MatchCard card_of(CardKind kind) {
    return MatchCard{kind, false};
}
constexpr MatchCard HQ{CardKind::Headquarters, false};

// Plays the card in a slot of the hand of the seat whose turn it is, as a click does.
void play(Kestrava& game, int slot) {
    game.submit(Move::play(game.table_seat(), slot));
}

void reveal_headquarters(SeatState& seat) {
    std::erase(seat.hand, HQ);
    seat.headquarters = HeadquartersState::Revealed;
}

class CacheTest : public PatternAssets, public ::testing::Test {
  protected:
    CacheTest() : game(dir.path()), literal(game.game(), game->screen, GameUI::Looks{}) {
        literal.caching_enabled = false;
    }

    Kestrava& g() { return game.game(); }
    GameUI& kept() { return *game->ui; }

    // Draws one frame with each view over the same scribbled window (a colour that changes from
    // frame to frame, so that nothing can lean on what the window held) and compares the rows.
    ::testing::AssertionResult same_frame() {
        mirror_view_fields();
        SDL_Surface* screen = g().screen;
        const Uint32 scribble = SDL_MapRGB(screen->format, (frame_ * 37) & 255, (frame_ * 91) & 255, 200);
        ++frame_;
        SDL_FillRect(screen, nullptr, scribble);
        g().draw();
        SurfacePtr with_cache(SDL_DuplicateSurface(screen));
        SDL_FillRect(screen, nullptr, scribble);
        literal.draw_all();
        if (!with_cache) return ::testing::AssertionFailure() << "could not copy the window";

        const std::size_t row_bytes = static_cast<std::size_t>(screen->w) * screen->format->BytesPerPixel;
        int differing_rows = 0;
        int first_y = -1;
        int first_x = -1;
        for (int y = 0; y < screen->h; ++y) {
            const auto* a = static_cast<const Uint8*>(with_cache->pixels) + y * with_cache->pitch;
            const auto* b = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
            if (std::memcmp(a, b, row_bytes) == 0) continue;
            if (differing_rows++ == 0) {
                first_y = y;
                for (std::size_t i = 0; i < row_bytes; ++i) {
                    if (a[i] != b[i]) {
                        first_x = static_cast<int>(i / screen->format->BytesPerPixel);
                        break;
                    }
                }
            }
        }
        if (differing_rows == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << differing_rows << " rows differ, the first at pixel (" << first_x << ", " << first_y << ")";
    }

    // Runs frames the way the loop does (update, then draw) until nothing moves, comparing each.
    void compare_until_idle(const std::string& what) {
        for (int frame = 0; g().is_animating() && frame < 1000; ++frame) {
            g().update();
            EXPECT_TRUE(same_frame()) << what << ", frame " << frame;
        }
        EXPECT_FALSE(g().is_animating()) << what;
        EXPECT_TRUE(same_frame()) << what << ", first still frame";
    }

    // A change made between frames, and the frames to compare after it (2: the first composes
    // anew, the second reuses what the first kept).
    struct Step {
        std::string what;
        std::function<void()> change;
    };
    void compare_after_each(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            step.change();
            EXPECT_TRUE(same_frame()) << step.what;
            EXPECT_TRUE(same_frame()) << step.what << ", next frame";
        }
    }

    TestGame game;
    GameUI literal;

  private:
    // The second view follows every field that the game's view holds and tests change.
    void mirror_view_fields() {
        const GameUI& view = kept();
        literal.screen = view.screen;
        literal.font = view.font;
        literal.small_font = view.small_font;
        literal.victory_font = view.victory_font;
        literal.deck_image = view.deck_image;
        literal.card_back_image = view.card_back_image;
        literal.background_image = view.background_image;
        literal.log_area_rect = view.log_area_rect;
        literal.max_log_lines = view.max_log_lines;
        literal.zoom_card = view.zoom_card;
        literal.zoom_surface = view.zoom_surface;
    }

    int frame_ = 0;
};

TEST_F(CacheTest, MulliganFramesMatchThroughSelectionAndConfirmation) {
    ASSERT_TRUE(written);
    ASSERT_TRUE(g().background_image && g().card_back_image && g().deck_image);
    compare_after_each({
        {"opening mulligan", [] {}},
        {"card 1 selected", [this] { g().submit(Move::toggle(0, 1)); }},
        {"card 2 selected too", [this] { g().submit(Move::toggle(0, 2)); }},
        {"card 1 deselected", [this] { g().submit(Move::toggle(0, 1)); }},
        {"first player confirmed, second player's mulligan", [this] { g().submit(Move::confirm(0)); }},
        {"second player returns two cards",
         [this] {
             g().submit(Move::toggle(1, 1));
             g().submit(Move::toggle(1, 3));
             g().submit(Move::confirm(1));
         }},
    });
    EXPECT_EQ(g().match().phase(), MatchPhase::Play);
}

TEST_F(CacheTest, PlaysDrawFlightsAndTurnsMatchEveryFrame) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    compare_until_idle("after the mulligan");
    const int first = g().table_seat();
    // Supply Chain draws two cards: a play animation, then two flights that land in the hand.
    // The waiting hand holds nothing that could block it.
    game.edit([&](MatchSetup& setup) {
        setup.seats[1 - first].hand = {card_of(CardKind::Discard), card_of(CardKind::Heal)};
        setup.seats[first].hand = {HQ, card_of(CardKind::SupplyChain), card_of(CardKind::QuickSupply)};
    });
    play(g(), 1);
    ASSERT_TRUE(g().is_animating());
    compare_until_idle("Supply Chain and its two draws");
    EXPECT_EQ(g().match().seat(first).hand.size(), 4u);

    play(g(), 1);
    compare_until_idle("Quick Supply and its draw");

    game.end_turn();
    compare_until_idle("the next turn's draw");
    EXPECT_NE(g().table_seat(), first);
}

TEST_F(CacheTest, ZoomOpenedKeptSwitchedOverAnimationAndClosedMatches) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) {
        setup.seats[setup.current_seat].hand = {HQ, card_of(CardKind::Discard),
                                                card_of(CardKind::SupplyChain), card_of(CardKind::Heal)};
        setup.seats[1 - setup.current_seat].hand = {card_of(CardKind::Discard), card_of(CardKind::Guerrilla)};
    });
    auto zoom_on = [this](CardKind kind) { g().open_zoom_on(g().card_for(card_of(kind))); };
    compare_after_each({
        {"zoom on an enlarged 440 x 600 picture", [&] { zoom_on(CardKind::Discard); }},
        {"zoom switched to an enlarged 220 x 300 picture", [&] { zoom_on(CardKind::SupplyChain); }},
        {"zoom on a card with only its table picture", [&] { zoom_on(CardKind::Heal); }},
        {"zoom on a waiting card", [&] { zoom_on(CardKind::Guerrilla); }},
    });
    ASSERT_TRUE(kept().zoom_card);

    // A play runs under the open zoom; halfway the zoom switches, then the table changes under
    // a zoom that stays open.
    play(g(), 2);
    for (int frame = 0; frame < 12; ++frame) {
        g().update();
        EXPECT_TRUE(same_frame()) << "play under the zoom, frame " << frame;
    }
    zoom_on(CardKind::Discard);
    compare_until_idle("play and draws under the switched zoom");
    compare_after_each({
        {"log grows under the open zoom", [this] { g().add_log_message("一条新的记录"); }},
        {"zoom closed", [this] { kept().close_zoom(); }},
        {"zoom on a card without any picture", [this] { kept().open_zoom(std::make_shared<Card>("混乱")); }},
        {"the zoom's picture becomes unusable",
         [this] {
             SurfacePtr empty(SDL_CreateRGBSurfaceWithFormat(0, 0, 10, 32, SDL_PIXELFORMAT_ARGB8888));
             kept().zoom_surface = share_surface(std::move(empty));
         }},
    });
}

// A card moving under the open zoom redoes only the rectangle it covers over the kept zoomed
// frame: every frame of a play (growing under the enlarged card, standing, leaving past the
// window's right edge) must still match, also when the table under it changes on the way.
TEST_F(CacheTest, CardMovingUnderTheZoomMatchesEveryFrame) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    compare_until_idle("after the mulligan");
    game.edit([](MatchSetup& setup) {
        setup.seats[setup.current_seat].hand = {HQ, card_of(CardKind::Discard), card_of(CardKind::Heal),
                                                card_of(CardKind::Confuse)};
    });
    g().open_zoom_on(g().card_for(card_of(CardKind::Discard)));
    EXPECT_TRUE(same_frame()) << "zoom open, nothing moving";
    const Rect slot = BoardGeometry::bottom_slot(3);
    for (int round = 0; round < 2; ++round) {
        g().queue_play_animation(g().card_for(card_of(CardKind::Confuse)), Point{slot.x, slot.y});
        for (int frame = 0; g().is_animating() && frame < 1000; ++frame) {
            g().update();
            if (round == 1 && frame == 8) g().add_log_message("移动中新增的一行");
            if (round == 1 && frame == 20) game.edit([](MatchSetup& setup) { setup.deck.pop_back(); });
            EXPECT_TRUE(same_frame()) << "round " << round << ", frame " << frame;
        }
        EXPECT_TRUE(same_frame()) << "round " << round << ", first still frame";
    }
}

TEST_F(CacheTest, VictoryScreenWithTheWinningPlayMatches) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    game.edit([](MatchSetup& setup) {
        SeatState& loser = setup.seats[1 - setup.current_seat];
        reveal_headquarters(loser);
        loser.hand = {card_of(CardKind::SupplyChain)};
        setup.seats[setup.current_seat].hand = {HQ, card_of(CardKind::Discard)};
    });
    compare_after_each({{"a revealed Headquarters on the table", [] {}}});

    play(g(), 1);
    ASSERT_TRUE(g().game_over());
    compare_until_idle("the winning play over the victory screen");
    compare_after_each({
        {"zoom over the victory screen", [&] { g().open_zoom_on(g().card_for(HQ)); }},
        {"zoom closed again", [this] { kept().close_zoom(); }},
    });
}

TEST_F(CacheTest, ChangesMadeInPlaceBetweenFramesShowAtOnce) {
    ASSERT_TRUE(written);
    game.skip_mulligan();
    const int seat = g().table_seat();
    game.edit([&](MatchSetup& setup) {
        setup.seats[seat].hand = {HQ, card_of(CardKind::Discard), card_of(CardKind::Confuse)};
    });
    SharedSurface first_background = g().background_image;
    auto change = [this, seat](auto edit) {
        game.edit([&](MatchSetup& setup) { edit(setup, setup.seats[seat]); });
    };
    compare_after_each({
        {"a hand card's picture replaced", [&] { g().card_image_cache["弃牌"] = g().cached_image("治疗"); }},
        {"a hand card's picture removed", [&] { g().card_image_cache["弃牌"] = nullptr; }},
        {"that card's kind changed",
         [&] { change([](MatchSetup&, SeatState& own) { own.hand[1].kind = CardKind::Block; }); }},
        {"that card made derived",
         [&] { change([](MatchSetup&, SeatState& own) { own.hand[1].derived = true; }); }},
        {"own Headquarters revealed",
         [&] { change([](MatchSetup&, SeatState& own) { reveal_headquarters(own); }); }},
        {"its picture removed", [&] { g().card_image_cache["总部"] = nullptr; }},
        {"destroyed",
         [&] {
             change([](MatchSetup&, SeatState& own) { own.headquarters = HeadquartersState::Destroyed; });
         }},
        {"the turn passes",
         [&] { change([](MatchSetup& setup, SeatState&) { setup.current_seat = 1 - setup.current_seat; }); }},
        {"two cards played",
         [&] { change([](MatchSetup& setup, SeatState&) { setup.plays_this_turn = 2; }); }},
        {"deck of three", [&] { change([](MatchSetup& setup, SeatState&) { setup.deck.resize(3); }); }},
        {"deck empty", [&] { change([](MatchSetup& setup, SeatState&) { setup.deck.clear(); }); }},
        {"waiting hand emptied",
         [&] {
             change([](MatchSetup& setup, SeatState&) { setup.seats[1 - setup.current_seat].hand.clear(); });
         }},
        {"newest log line replaced by one as long",
         [this] { g().log_messages.back() = "同样长度的另一行文字"; }},
        {"log panel shows fewer messages", [this] { kept().max_log_lines = 3; }},
        {"log panel moved", [this] { kept().log_area_rect.y += 10; }},
        {"log cleared", [this] { g().log_messages.clear(); }},
        {"small font replaced by the large one", [this] { kept().small_font = kept().font; }},
        {"deck picture removed", [this] { kept().deck_image = nullptr; }},
        {"card back removed", [this] { kept().card_back_image = nullptr; }},
        {"background removed", [this] { kept().background_image = nullptr; }},
        {"background back", [&] { kept().background_image = first_background; }},
        {"match decided",
         [&] {
             change([](MatchSetup& setup, SeatState&) {
                 setup.phase = MatchPhase::Decided;
                 setup.winner = 1;
             });
         }},
        {"the other winner", [&] { change([](MatchSetup& setup, SeatState&) { setup.winner = 0; }); }},
        {"a draw instead",
         [&] {
             change([](MatchSetup& setup, SeatState&) {
                 setup.winner.reset();
                 setup.drawn = true;
             });
         }},
    });
}

// A background that blends over the window leaves the previous frame showing through, so no
// kept table can stand in for it; the frames must still match.
TEST_F(CacheTest, TranslucentBackgroundMatches) {
    ASSERT_TRUE(written);
    SurfacePtr translucent(SDL_CreateRGBSurfaceWithFormat(0, 300, 200, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(translucent);
    SDL_FillRect(translucent.get(), nullptr, SDL_MapRGBA(translucent->format, 30, 60, 90, 128));
    SDL_SetSurfaceBlendMode(translucent.get(), SDL_BLENDMODE_BLEND);
    compare_after_each({
        {"translucent background", [&] { kept().background_image = share_surface(std::move(translucent)); }},
        {"card selected over it", [this] { g().submit(Move::toggle(0, 1)); }},
    });
}

// A window of another size than the table: each present rescales only the part of the window
// that the frame's changed rectangles reach. Run the way the loop runs (update, draw, present),
// the window must then hold exactly the bytes of rescaling the whole frame, bars included.
class ScaledPresentTest : public PatternAssets, public ::testing::TestWithParam<std::pair<int, int>> {
  protected:
    ScaledPresentTest() : game(dir.path()) {}

    Kestrava& g() { return game.game(); }
    SDL_Surface* window() { return SDL_GetWindowSurface(g().window.get()); }
    void resize(int w, int h) {
        SDL_SetWindowSize(g().window.get(), w, h);
        g().handle_events();
    }

    // One frame shown, then the window checked against the whole frame rescaled.
    ::testing::AssertionResult frame() {
        g().handle_events();
        g().draw();
        g().present();
        SDL_Surface* shown = window();
        if (!shown || !g().presenter->scaling()) return ::testing::AssertionFailure() << "not scaled";
        const Rect redone = g().presenter->last_redone();
        if (redone.w * redone.h < shown->w * shown->h) ++partial_presents;
        const Rect table = TablePresenter::layout(shown->w, shown->h);
        SurfacePtr expected = Scaling::smooth_scale(g().screen, table.w, table.h);
        if (!expected) return ::testing::AssertionFailure() << "could not rescale the frame";
        int differing_rows = 0;
        int first_row = -1;
        for (int y = 0; y < shown->h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(shown->pixels) + y * shown->pitch);
            const auto* scaled = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(expected->pixels) +
                                                                 (y - table.y) * expected->pitch);
            bool same = true;
            for (int x = 0; x < shown->w && same; ++x) {
                const bool on_table = table.contains(x, y);
                const Uint32 want = on_table ? scaled[x - table.x] : SDL_MapRGB(shown->format, 0, 0, 0);
                same = row[x] == want;
            }
            if (!same && differing_rows++ == 0) first_row = y;
        }
        if (differing_rows == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << differing_rows << " window rows differ, the first " << first_row;
    }

    void frames_until_idle(const std::string& what) {
        for (int i = 0; g().is_animating() && i < 1000; ++i) {
            g().update();
            ASSERT_TRUE(frame()) << what << ", frame " << i;
        }
        ASSERT_FALSE(g().is_animating()) << what;
    }

    TestGame game;
    int partial_presents = 0;
};

TEST_P(ScaledPresentTest, PartialPresentsGiveTheWholeRescaleThroughAMatch) {
    ASSERT_TRUE(written);
    const auto [w, h] = GetParam();
    resize(w, h);
    ASSERT_TRUE(frame()) << "opening mulligan";
    EXPECT_EQ(g().presenter->last_redone(), (Rect{0, 0, w, h})) << "a resized window is redone whole";
    g().submit(Move::toggle(0, 1));
    ASSERT_TRUE(frame()) << "a card selected";
    game.skip_mulligan();
    ASSERT_TRUE(frame()) << "mulligan over";
    frames_until_idle("the first turn's draw");

    // Supply Chain: its play, then two draw flights landing in the hand.
    const int first = g().table_seat();
    game.edit([&](MatchSetup& setup) {
        setup.seats[1 - first].hand = {card_of(CardKind::Discard), card_of(CardKind::Heal)};
        setup.seats[first].hand = {HQ, card_of(CardKind::SupplyChain), card_of(CardKind::QuickSupply),
                                   card_of(CardKind::Confuse)};
    });
    play(g(), 1);
    frames_until_idle("Supply Chain and its draws");

    // A card moving under the open zoom; halfway the window is exposed after something wrote
    // over it, and later resized and resized back, each of which redoes the whole window.
    g().open_zoom_on(g().card_for(card_of(CardKind::Discard)));
    ASSERT_TRUE(frame()) << "zoom opened";
    const int partial_before = partial_presents;
    const Rect slot = BoardGeometry::bottom_slot(3);
    g().queue_play_animation(g().card_for(card_of(CardKind::Confuse)), Point{slot.x, slot.y});
    for (int i = 0; g().is_animating() && i < 1000; ++i) {
        g().update();
        if (i == 10) {
            SDL_FillRect(window(), nullptr, SDL_MapRGB(window()->format, 200, 10, 10));
            SDL_Event exposed{};
            exposed.type = SDL_WINDOWEVENT;
            exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
            SDL_PushEvent(&exposed);
        }
        if (i == 20) resize(1367, 769);
        if (i == 24) resize(w, h);
        ASSERT_TRUE(frame()) << "moving under the zoom, frame " << i;
    }
    EXPECT_GT(partial_presents, partial_before + 10) << "the moving card was not presented in part";
    g().ui->close_zoom();
    ASSERT_TRUE(frame()) << "zoom closed";

    // The winning play over the victory screen.
    game.edit([](MatchSetup& setup) {
        SeatState& loser = setup.seats[1 - setup.current_seat];
        reveal_headquarters(loser);
        loser.hand = {card_of(CardKind::SupplyChain)};
        setup.seats[setup.current_seat].hand = {HQ, card_of(CardKind::Discard)};
        setup.plays_this_turn = 0;
    });
    ASSERT_TRUE(frame()) << "before the winning play";
    play(g(), 1);
    ASSERT_TRUE(g().game_over());
    frames_until_idle("the winning play");
    ASSERT_TRUE(frame()) << "victory screen, still";
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScaledPresentTest,
                         ::testing::Values(std::pair{900, 600}, std::pair{1920, 1080}, std::pair{1367, 769}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// ---------------------------------------------------------------------------------------------
// The bounded store behind the kept pictures and texts.

TEST(LruCacheTest, TrimForgetsTheLeastRecentlyUsedUntilBothBoundsHold) {
    LruCache<std::string, int> cache(3, 100);
    cache.insert("a", 1, 10);
    cache.insert("b", 2, 10);
    cache.insert("c", 3, 10);
    ASSERT_NE(cache.find("a"), nullptr);  // "b" is now the least recently used
    int& d = cache.insert("d", 4, 10);
    // Nothing goes before trim: what a frame took stays valid until its end.
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(d, 4);
    cache.trim();
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find("b"), nullptr);
    ASSERT_NE(cache.find("a"), nullptr);
    EXPECT_EQ(*cache.find("a"), 1);

    // Recency now, oldest first: c, d, a. 85 more bytes break the byte bound (115 > 100) and the
    // entry count (4 > 3): c and d go, a and e stay.
    cache.insert("e", 5, 85);
    cache.trim();
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), 95u);
    EXPECT_EQ(cache.find("c"), nullptr);
    EXPECT_EQ(cache.find("d"), nullptr);
    EXPECT_NE(cache.find("e"), nullptr);

    // Replacing an entry counts its new size, not both.
    cache.insert("a", 6, 5);
    EXPECT_EQ(cache.bytes(), 90u);
    EXPECT_EQ(*cache.find("a"), 6);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
}
}  // namespace
