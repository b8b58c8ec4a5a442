/*
 * Sends raw bytes with blocking loopback calls and parses the answers under a deadline. After
 * connecting, sends and reads may alternate: bytes received past one answer stay in buffer_ for
 * the next read. The wait for the end discards incoming data, so it comes last.
 */
#include "HttpProbe.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include "SocketWait.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

bool HttpProbe::connect(unsigned short port) {
    beast::error_code ec;
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

bool HttpProbe::send(const std::string& bytes) {
    beast::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
    return !ec;
}

std::optional<HttpProbe::Response> HttpProbe::read(bool head, std::chrono::milliseconds timeout) {
    http::response_parser<http::string_body> parser;
    // A HEAD answer may carry a Content-Length; without the skip, the parser would wait for that
    // body.
    parser.skip(head);
    parser.body_limit(64 * 1024 * 1024);
    bool done = false;
    beast::error_code result;
    // The handler writes to this frame's locals, so it must have run before read returns, even on
    // a timeout.
    http::async_read(socket_, buffer_, parser, [&](beast::error_code ec, std::size_t) {
        done = true;
        result = ec;
    });
    if (!socket_wait::run_for(io_, socket_, done, timeout)) return std::nullopt;
    if (result) return std::nullopt;
    return parser.release();
}

bool HttpProbe::ended(std::chrono::milliseconds timeout) {
    return socket_wait::until_end(io_, socket_, timeout);
}

std::optional<HttpProbe::Response> HttpProbe::fetch(unsigned short port, const std::string& request,
                                                    bool head) {
    HttpProbe probe;
    if (!probe.connect(port) || !probe.send(request)) return std::nullopt;
    return probe.read(head);
}

std::string HttpProbe::get(const std::string& target, const std::string& headers) {
    // With no headers, the final CRLF directly follows the Host line's and ends the request.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

void HttpProbe::reset() {
    boost::system::error_code ec;
    // Zero linger makes close send a reset, so it must be set first.
    socket_.set_option(asio::socket_base::linger(true, 0), ec);
    socket_.close(ec);
}
