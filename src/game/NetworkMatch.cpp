#include "game/NetworkMatch.h"

#include <SDL.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "net/ServerAddress.h"

namespace {
constexpr std::chrono::milliseconds OPEN_TIMEOUT{10000};
}  // namespace

std::unique_ptr<RemoteTable> NetworkMatch::open(const std::string& address,
                                                const std::optional<std::string>& code,
                                                const std::string& ca_file, const std::string& shown_address,
                                                std::string& error) {
    std::string parse_error;
    const std::optional<ServerAddress> server = ServerAddress::parse(address, parse_error);
    if (!server) {
        error = "服务器地址“" + address + "”无效：" + parse_error;
        return nullptr;
    }
    RemoteTable::Request request;
    request.link.address = *server;
    request.link.ca_file = ca_file;
    request.code = code;
    request.shown_address = shown_address.empty() ? server->host_port() : shown_address;
    request.tokens = SeatTokenStore::from_environment();
    auto table = std::make_unique<RemoteTable>(std::move(request));
    // Whatever arrives wakes a frame loop that waits for input.
    table->set_notify([] {
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    });
    error = table->open(OPEN_TIMEOUT);
    if (!error.empty()) return nullptr;
    return table;
}

std::string NetworkMatch::local_address() {
    // A UDP socket "connected" toward an outside address sends nothing, but the system picks the
    // interface and the address it would use.
    try {
        boost::asio::io_context io;
        boost::asio::ip::udp::socket socket(io);
        socket.connect(boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("192.0.2.1"), 9));
        const std::string local = socket.local_endpoint().address().to_string();
        if (!local.empty() && local != "0.0.0.0") return local;
    } catch (const std::exception&) {
        // No route out: only this computer can be reached.
    }
    return "127.0.0.1";
}
