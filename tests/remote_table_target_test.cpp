// The desktop's network table names its match in the WebSocket handshake: through a relay that
// stands where a proxy would (it notes each request's target and passes every byte on to a real
// server), a table that creates a match opens "/" and, after its connection drops, reconnects to
// "/?m=CODE" with the code the server gave it; a table that joins by a code opens "/?m=CODE" at
// once, the code as it was typed. The creator is not polled between the join and the cut, so
// the snapshot the join brought it waits behind the closed link: it must not seat a table whose
// link is gone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/RemoteTable.h"
#include "net/ServerOptions.h"
#include "net/WebSocketServer.h"

namespace {

using namespace std::chrono_literals;

// A file descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A TCP relay on 127.0.0.1 in front of a server's port: for every connection it notes the
// target of the first request line, then copies bytes both ways until either side closes.
// drop_all() cuts every connection, as a lost network would.
class TargetRelay {
  public:
    explicit TargetRelay(unsigned short upstream)
        : upstream_(upstream), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        const int yes = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 8) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~TargetRelay() {
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        drop_all();
        for (auto& pipe : pipes_) pipe.join();
        for (const int fd : open_) ::close(fd);
    }
    TargetRelay(const TargetRelay&) = delete;
    TargetRelay& operator=(const TargetRelay&) = delete;

    unsigned short port() const { return port_; }
    std::vector<std::string> targets() {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }
    void drop_all() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            const int client = ::accept(listener_.get(), nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(upstream_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(client);
            open_.push_back(server);
            pipes_.emplace_back([this, client, server] { copy(client, server, true); });
            pipes_.emplace_back([this, client, server] { copy(server, client, false); });
        }
    }

    // Copies `from` to `to`; the client's side notes the first request line's target.
    void copy(int from, int to, bool from_client) {
        std::string head;
        bool noted = !from_client;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            if (!noted) {
                head.append(buffer, static_cast<std::size_t>(got));
                const auto end = head.find("\r\n");
                if (end != std::string::npos) {
                    // "GET TARGET HTTP/1.1"
                    const auto first = head.find(' ');
                    const auto second = head.find(' ', first + 1);
                    std::lock_guard<std::mutex> lock(mutex_);
                    targets_.push_back(first < end && second < end
                                           ? head.substr(first + 1, second - first - 1)
                                           : head.substr(0, end));
                    noted = true;
                }
            }
            if (::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
        }
        ::shutdown(to, SHUT_RDWR);
        ::shutdown(from, SHUT_RDWR);
    }

    unsigned short upstream_;
    Fd listener_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<int> open_;
    std::vector<std::thread> pipes_;
};

RemoteTable::Request request_for(unsigned short port, std::optional<std::string> code) {
    RemoteTable::Request request;
    request.link.address.host = "127.0.0.1";
    request.link.address.port = port;
    request.code = std::move(code);
    request.shown_addresses = {"127.0.0.1:" + std::to_string(port)};
    return request;
}

// Polls `table` until `done`, at most ten seconds.
bool poll_until(RemoteTable& table, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        table.poll(true);
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class RemoteTableTarget : public ::testing::Test {
  protected:
    void SetUp() override {
        ServerOptions options;
        options.bind_address = "127.0.0.1";
        options.log = [](const std::string&) {};
        server = std::make_unique<WebSocketServer>(options);
        ASSERT_TRUE(server->start(0)) << server->error();
        relay = std::make_unique<TargetRelay>(server->port());
        ASSERT_NE(relay->port(), 0);
    }
    void TearDown() override {
        relay.reset();
        server.reset();
    }
    std::unique_ptr<WebSocketServer> server;
    std::unique_ptr<TargetRelay> relay;
};

}  // namespace

TEST_F(RemoteTableTarget, ACreatedMatchReconnectsWithItsCodeAndAJoinNamesItsCodeAtOnce) {
    RemoteTable creator(request_for(relay->port(), std::nullopt));
    ASSERT_EQ(creator.open(10s), "");
    const std::string code = creator.code();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(relay->targets(), std::vector<std::string>{"/"});

    // Joined by the code as a player might type it, in lower case.
    std::string typed = code;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    RemoteTable joiner(request_for(relay->port(), typed));
    ASSERT_EQ(joiner.open(10s), "");
    EXPECT_EQ(joiner.seat(), 1);
    EXPECT_EQ(relay->targets(), (std::vector<std::string>{"/", "/?m=" + typed}));

    // Both connections cut: each table reconnects by itself, naming the match it is in.
    relay->drop_all();
    ASSERT_TRUE(poll_until(creator,
                           [&] {
                               joiner.poll(true);
                               return relay->targets().size() >= 4;
                           }))
        << "targets seen: " << ::testing::PrintToString(relay->targets()) << "; creator "
        << ::testing::PrintToString(creator.connection_lines()) << "; joiner "
        << ::testing::PrintToString(joiner.connection_lines());
    const std::vector<std::string> all = relay->targets();
    const std::vector<std::string> after(all.begin() + 2, all.end());
    EXPECT_EQ(after.size(), 2u);
    for (const std::string& target : after) EXPECT_EQ(target, "/?m=" + code);
}

TEST(ClientOptionsTarget, TheCodeGoesIntoTheTargetPercentEncodedButForLettersAndDigits) {
    const struct {
        std::string code;
        std::string target;
    } cases[] = {
        {"", "/"},
        {"K7M2Q9XP", "/?m=K7M2Q9XP"},
        {"k7m2q9xp", "/?m=k7m2q9xp"},
        {"A B&m=X", "/?m=A%20B%26m%3DX"},
        {"对局", "/?m=%E5%AF%B9%E5%B1%80"},
    };
    for (const auto& c : cases) {
        ClientOptions options;
        options.match_code = c.code;
        EXPECT_EQ(options.target(), c.target) << c.code;
    }
}
