// The table of a new network match while the other seat is free, in the headless game over real
// sockets on this machine: it shows the match's link and a QR code of it that a phone can scan,
// and offers no mulligan (no confirm button, no selection; clicks and keys send nothing) until
// the other player has joined; then the link and its code go and the mulligan is offered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/BoardGeometry.h"
#include "game/RemoteTable.h"
#include "media/Drawing.h"
#include "media/TextRenderer.h"
#include "net/ServerAddress.h"
#include "net/WebSocketServer.h"
#include "screens/StartScreen.h"
#include "support/GameFrames.h"
#include "support/OwnStateHome.h"
#include "support/QrScan.h"
#include "support/SdlEvents.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"

using namespace game_frames;

namespace {
constexpr Color BACKGROUND{245, 245, 220};
constexpr Color BLACK{0, 0, 0};
constexpr Color CONFIRM_BLUE{70, 140, 220};
constexpr Color QR_DARK{20, 20, 20};
constexpr Rect CONFIRM_AREA{1050, 740, 130, 40};
constexpr Point CONFIRM_CLICK{1115, 760};
constexpr Point BANNER{20, 500};
constexpr Rect WINDOW{0, 0, 1200, 800};
// The band between the log panel and the deck, above the hand, where the link and its code go.
constexpr Rect BAND{460, 170, 590, 450};
// The connection's lines are centred on this column, 35 pixels apart from the first at 200.
constexpr int LINES_CENTRE_X = 755;

bool same_rgb(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool anything_drawn(SDL_Surface* surface, const Rect& area) {
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (!same_rgb(pixel_at(surface, x, y), BACKGROUND)) return true;
    return false;
}

// Whether `text` in `font` was copied with its top-left corner at (x, y) over the background.
::testing::AssertionResult text_at(SDL_Surface* screen, TTF_Font* font, const std::string& text, int x,
                                   int y) {
    SurfacePtr rendered = TextRenderer::render(font, text, BLACK);
    if (!rendered) return ::testing::AssertionFailure() << "no font to render \"" << text << "\"";
    SurfacePtr expected(
        SDL_CreateRGBSurfaceWithFormat(0, rendered->w, rendered->h, 32, screen->format->format));
    Drawing::fill_all(expected.get(), BACKGROUND);
    Drawing::blit(rendered.get(), expected.get(), 0, 0);
    int mismatches = 0;
    for (int row = 0; row < rendered->h; ++row)
        for (int col = 0; col < rendered->w; ++col)
            if (!same_rgb(pixel_at(screen, x + col, y + row), pixel_at(expected.get(), col, row)))
                ++mismatches;
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatches << " pixels differ from \"" << text << "\"";
}

// The width of the first run of the code's dark modules in the band: the top edge of its
// top-left finder pattern, seven modules wide.
int finder_width(SDL_Surface* screen) {
    for (int y = BAND.y; y < BAND.y + BAND.h; ++y) {
        int run = 0;
        for (int x = BAND.x; x < BAND.x + BAND.w; ++x) {
            if (same_rgb(pixel_at(screen, x, y), QR_DARK)) {
                ++run;
            } else if (run > 0) {
                return run;
            }
        }
    }
    return 0;
}

// Seat tokens go to a directory of the test's own, never to the person's state directory.
class NetworkWaiting : public OwnStateHome {
  protected:
    NetworkWaiting() : OwnStateHome("network-waiting") {}
};

// From a fresh start screen: 网络对战, the address, 创建对局, until the table is seated.
void create_from_start_screen(TestGame& test, const std::string& address) {
    test->offer_network_matches();
    test->open_menu(3);
    for (SDL_Keycode key : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) send(test, SdlEvents::key_down(key));
    auto* start = dynamic_cast<StartScreen*>(test->screens.top());
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->page(), StartScreen::Page::Network);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, address.c_str(), sizeof typed.text.text);
    send(test, typed);
    send(test, SdlEvents::key_down(SDLK_DOWN));
    send(test, SdlEvents::key_down(SDLK_RETURN));
    ASSERT_TRUE(frames_until(test, [&] { return test->screens.empty(); }));
}

TEST_F(NetworkWaiting, TheLinkAndItsCodeShowUntilTheOtherJoinsAndOnlyThenTheMulligan) {
    ServerOptions options;
    options.bind_address = "127.0.0.1";
    options.log = [](const std::string&) {};
    WebSocketServer server(options);
    ASSERT_TRUE(server.start(0)) << server.error();
    const std::string address = "127.0.0.1:" + std::to_string(server.port());

    TestGame test(std::nullopt, 1, false);
    std::ostringstream sent;  // every move the table hands to the server is recorded here
    test->record_to(&sent);
    create_from_start_screen(test, address);
    const auto* table = dynamic_cast<const RemoteTable*>(&test->source());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->waiting_for_opponent());
    const std::string link = table->link();
    EXPECT_EQ(link, "http://" + address + "/#" + table->code());
    EXPECT_EQ(table->join_link(), link);
    frame(test);
    SDL_Surface* screen = test->screen;

    // The link under the three connection lines (waiting, code, address), and its code under it.
    SurfacePtr line = TextRenderer::render(test->small_font.get(), link, BLACK);
    ASSERT_TRUE(line);
    EXPECT_TRUE(
        text_at(screen, test->small_font.get(), link, LINES_CENTRE_X - line->w / 2, 200 + 2 * 35 + 17 + 6));
    EXPECT_EQ(QrScan::surface(screen, WINDOW), std::vector<std::string>{link});
    EXPECT_GE(finder_width(screen), 7 * 4) << "modules of fewer than 4 pixels";
    // No mulligan on offer: no button, and the banner says what it waits for.
    EXPECT_FALSE(anything_drawn(screen, CONFIRM_AREA));
    EXPECT_TRUE(text_at(screen, test->font.get(), "手牌置换阶段 - 对手加入后开始", BANNER.x, BANNER.y));

    // Neither the button's place, nor a card, nor the keys send a move.
    const std::vector<MatchCard> hand = table->view().own_hand;
    int returnable = 0;
    while (returnable < static_cast<int>(hand.size()) && hand[returnable].kind == CardKind::Headquarters)
        ++returnable;
    ASSERT_LT(returnable, static_cast<int>(hand.size()));
    const Rect slot = BoardGeometry::bottom_slot(returnable);
    send(test, SdlEvents::mouse_down(SDL_BUTTON_LEFT, slot.x + 50, slot.y + 50));
    send(test, SdlEvents::mouse_down(SDL_BUTTON_LEFT, CONFIRM_CLICK.x, CONFIRM_CLICK.y));
    send(test, SdlEvents::key_down(static_cast<SDL_Keycode>(SDLK_1 + returnable)));
    send(test, SdlEvents::key_down(SDLK_RETURN));
    EXPECT_EQ(sent.str(), "");
    EXPECT_TRUE(table->view().mulligan_selection.empty());
    EXPECT_FALSE(anything_drawn(screen, CONFIRM_AREA));

    // The other player joins by the code: the link and its code go, the mulligan is offered.
    std::string error;
    RemoteTable::Request request;
    request.link.address = *ServerAddress::parse(address, error);
    request.code = table->code();
    request.shown_addresses = {address};
    RemoteTable other(std::move(request));
    ASSERT_EQ(other.open(std::chrono::seconds(10)), "");
    EXPECT_FALSE(other.awaiting_opponent());
    EXPECT_EQ(other.join_link(), "");
    ASSERT_TRUE(frames_until(test, [&] { return !table->waiting_for_opponent(); }));
    frame(test);
    EXPECT_EQ(table->join_link(), "");
    EXPECT_TRUE(same_rgb(pixel_at(screen, CONFIRM_AREA.x + 2, CONFIRM_AREA.y + 2), CONFIRM_BLUE));
    EXPECT_EQ(QrScan::surface(screen, WINDOW), std::vector<std::string>{});
    EXPECT_TRUE(
        text_at(screen, test->font.get(), "手牌置换阶段 - 玩家1 (请选择要置换的牌)", BANNER.x, BANNER.y));

    // Now the same click on the card is a move, and its selection shows.
    send(test, SdlEvents::mouse_down(SDL_BUTTON_LEFT, slot.x + 50, slot.y + 50));
    EXPECT_NE(sent.str(), "");
    ASSERT_TRUE(frames_until(test, [&] { return table->view().mulligan_selection.contains(returnable); }));
    server.stop();
}
}  // namespace
