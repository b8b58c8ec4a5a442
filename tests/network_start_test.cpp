// A network match from the start screen in the headless game, over real sockets on this
// machine: while it connects the screen keeps answering (frames go on, Esc gives up), a refused
// connection leaves its sentence on the form, and a seated table's terminal shows the match as a
// table on this computer does (the deal line once, the victory line).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/RemoteTable.h"
#include "net/ServerAddress.h"
#include "net/WebSocketServer.h"
#include "screens/StartScreen.h"
#include "support/GameFrames.h"
#include "support/OwnStateHome.h"
#include "support/SdlEvents.h"
#include "support/TestGame.h"

using namespace game_frames;

namespace {
// A TCP socket on 127.0.0.1 that is bound and, when `listening`, listens but never accepts: a
// connection to it is queued by the kernel and never hears a word.
class LoopbackSocket {
  public:
    explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (listening && ::listen(fd_, 8) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no loopback socket");
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_;
    unsigned port_ = 0;
};

// Seat tokens go to a directory of the test's own, never to the person's state directory.
class NetworkStart : public OwnStateHome {
  protected:
    NetworkStart() : OwnStateHome("network-start") {}
};

StartScreen* start_screen(TestGame& test) {
    return dynamic_cast<StartScreen*>(test->screens.top());
}

void press(TestGame& test, SDL_Keycode sym) {
    send(test, SdlEvents::key_down(sym));
}

void type(TestGame& test, const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text.c_str(), sizeof event.text.text);
    send(test, event);
}

// From a fresh start screen: 网络对战, the address, 创建对局.
void ask_to_create(TestGame& test, const std::string& address) {
    test->offer_network_matches();
    test->open_menu(3);
    press(test, SDLK_DOWN);
    press(test, SDLK_DOWN);
    press(test, SDLK_RETURN);
    ASSERT_NE(start_screen(test), nullptr);
    ASSERT_EQ(start_screen(test)->page(), StartScreen::Page::Network);
    type(test, address);
    ASSERT_EQ(start_screen(test)->labels()[0], address);
    press(test, SDLK_DOWN);
    press(test, SDLK_RETURN);
}

TEST_F(NetworkStart, AServerThatNeverAnswersLeavesTheScreenAnsweringAndEscGivesUp) {
    LoopbackSocket silent(true);
    TestGame test(std::nullopt, 1, false);
    ask_to_create(test, silent.address());
    StartScreen* start = start_screen(test);
    ASSERT_NE(start, nullptr);
    for (int i = 0; i < 20; ++i) {
        frame(test);
        ASSERT_EQ(start_screen(test), start);
        ASSERT_EQ(start->page(), StartScreen::Page::Connecting) << "frame " << i;
    }
    press(test, SDLK_ESCAPE);
    EXPECT_EQ(start->page(), StartScreen::Page::Network);
    EXPECT_EQ(start->message(), "");
    EXPECT_EQ(start->labels()[0], silent.address());
    // The form works again: another attempt, given up with the 取消 button's Enter this time.
    press(test, SDLK_RETURN);
    ASSERT_EQ(start->page(), StartScreen::Page::Connecting);
    press(test, SDLK_RETURN);
    EXPECT_EQ(start->page(), StartScreen::Page::Network);
    frame(test);
    EXPECT_EQ(start_screen(test), start);
    EXPECT_TRUE(test.console().text().empty());
}

TEST_F(NetworkStart, ARefusedConnectionLeavesItsSentenceOnTheForm) {
    LoopbackSocket closed(false);  // bound, not listening: connections are refused
    TestGame test(std::nullopt, 1, false);
    ask_to_create(test, closed.address());
    StartScreen* start = start_screen(test);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(frames_until(test, [&] { return start->page() != StartScreen::Page::Connecting; }));
    EXPECT_EQ(start->page(), StartScreen::Page::Network);
    EXPECT_EQ(start->message().rfind("无法连接服务器 " + closed.address(), 0), 0u) << start->message();
    EXPECT_EQ(start_screen(test), start);
}

TEST_F(NetworkStart, ASeatedTablePrintsTheDealLineOnceAndTheVictory) {
    ServerOptions options;
    options.bind_address = "127.0.0.1";
    options.lobby.grace = std::chrono::seconds(1);
    options.tick_interval = std::chrono::milliseconds(50);
    options.log = [](const std::string&) {};
    WebSocketServer server(options);
    ASSERT_TRUE(server.start(0)) << server.error();
    const std::string address = "127.0.0.1:" + std::to_string(server.port());

    TestGame test(std::nullopt, 1, false);
    ask_to_create(test, address);
    ASSERT_TRUE(frames_until(test, [&] { return test->screens.empty(); }));
    const auto* table = dynamic_cast<const RemoteTable*>(&test->source());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(test.console().text(), "已向所有玩家发放初始手牌。\n");
    EXPECT_EQ(test.log().back(), "已向所有玩家发放初始手牌。");

    // The second seat joins (its snapshot brings the first seat nothing new), then leaves and
    // does not come back: the first seat wins when the grace runs out.
    {
        std::string error;
        RemoteTable::Request request;
        request.link.address = *ServerAddress::parse(address, error);
        request.code = table->code();
        request.shown_addresses = {address};
        RemoteTable other(std::move(request));
        ASSERT_EQ(other.open(std::chrono::seconds(10)), "");
        ASSERT_TRUE(frames_until(test, [&] { return !table->waiting_for_opponent(); }));
        frame(test);
    }
    ASSERT_TRUE(frames_until(test, [&] { return test->game_over(); }));
    EXPECT_EQ(test.console().text(), "已向所有玩家发放初始手牌。\n恭喜玩家1获胜!\n");
    server.stop();
}
}  // namespace
