/*
 * Drives one WebSocket connection over Beast from a test, with blocking calls. handshake first
 * connects TCP through connect_tcp, then upgrades the same stream; send and read need that
 * upgrade, while wait_tcp_end needs only the TCP socket. Origin, host, forwarded address and
 * receive buffer size count only if set before the handshake.
 */
#include "HostileClient.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>

#include "SocketWait.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

HostileClient::HostileClient() : ws_(io_) {}

bool HostileClient::connect_tcp(unsigned short port) {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    // A socket option needs an open socket, so it is opened by hand here; with a limit of 0,
    // connect opens it itself.
    if (receive_buffer_ > 0) {
        socket.open(asio::ip::tcp::v4(), ec);
        if (ec) return false;
        socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer_), ec);
        if (ec) return false;
    }
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

bool HostileClient::handshake(unsigned short port, const std::string& target, const std::string& subprotocol,
                              std::string& refusal) {
    if (!connect_tcp(port)) {
        refusal = "cannot connect";
        return false;
    }
    ws_.set_option(websocket::stream_base::decorator(
        [subprotocol, origin = origin_, forwarded = forwarded_for](websocket::request_type& request) {
            if (!subprotocol.empty()) request.set(http::field::sec_websocket_protocol, subprotocol);
            if (!origin.empty()) request.set(http::field::origin, origin);
            if (!forwarded.empty()) request.set("X-Forwarded-For", forwarded);
        }));
    websocket::response_type response;
    // Starts as a timeout, so if the handler has not run within the five seconds, refusal reports
    // exactly that.
    beast::error_code result = asio::error::timed_out;
    ws_.async_handshake(response, host_.empty() ? "127.0.0.1:" + std::to_string(port) : host_, target,
                        [&](beast::error_code ec) { result = ec; });
    // An io_context that ran out of work stays stopped, and without restart run_for would return
    // at once.
    io_.restart();
    io_.run_for(std::chrono::seconds(5));
    // The server answered HTTP but did not upgrade: status 403 with body "no" gives "HTTP 403:
    // no".
    if (result == websocket::error::upgrade_declined) {
        refusal = "HTTP " + std::to_string(response.result_int()) + ": " + response.body();
        return false;
    }
    if (result) {
        refusal = result.message();
        return false;
    }
    ws_.read_message_max(1 << 20);
    match_header = std::string(response["X-Kestrava-Match"]);
    return true;
}

void HostileClient::send(const std::string& payload, bool binary) {
    ws_.binary(binary);
    // With an error code, write does not throw on a closed connection; the caller learns of the
    // end from read.
    beast::error_code ec;
    ws_.write(asio::buffer(payload), ec);
}

std::optional<std::string> HostileClient::read(std::chrono::milliseconds timeout) {
    timed_out = false;
    bool done = false;
    beast::error_code result;
    ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
        done = true;
        result = ec;
    });
    if (!socket_wait::run_for(io_, beast::get_lowest_layer(ws_), done, timeout)) {
        timed_out = true;
        return std::nullopt;
    }
    if (result) {
        // Without a close frame from the server the code is 0.
        close_code = ws_.reason().code;
        close_reason = std::string(ws_.reason().reason.c_str());
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so without this the next message would begin with this
    // one.
    buffer_.clear();
    return text;
}

bool HostileClient::wait_tcp_end(std::chrono::milliseconds timeout) {
    return socket_wait::until_end(io_, beast::get_lowest_layer(ws_).socket(), timeout);
}
