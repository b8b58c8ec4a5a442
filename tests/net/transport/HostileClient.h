#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <optional>
#include <string>

// A test client that can do what a well-behaved client never does: offer any path and
// subprotocol, send binary or oversized frames, flood, stop reading. Every call runs its own
// io_context for at most a few seconds, so a test never hangs on a server that does not answer.
class HostileClient {
  public:
    HostileClient();

    // The WebSocket handshake; false with `refusal` holding "HTTP <status>: <body>" or the error.
    bool handshake(unsigned short port, const std::string& target, const std::string& subprotocol,
                   std::string& refusal);
    // An Origin header for the handshake, as a browser's page sends (none by default).
    void set_origin(std::string origin) { origin_ = std::move(origin); }
    // The handshake's Host header ("127.0.0.1:PORT" by default), as a page reached by a name sends.
    void set_host(std::string host) { host_ = std::move(host); }
    // Connects the TCP socket only.
    bool connect_tcp(unsigned short port);
    // Makes the socket's receive buffer this small before it connects, so that the window the
    // server sees is small from the first segment on (set later, the kernel keeps the window it
    // already offered and a reader that never reads can still take in a lot).
    void limit_receive_buffer(int bytes) { receive_buffer_ = bytes; }
    void send(const std::string& payload, bool binary = false);
    // The next message, or nothing once the connection is closed (close_code/close_reason then say
    // how) or `timeout` passed (timed_out then).
    std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Waits until the server ends the TCP connection (a read returns an error); true if it did.
    bool wait_tcp_end(std::chrono::milliseconds timeout);

    // Sent as X-Forwarded-For in the handshake when not empty: what a proxy (or a liar) says.
    std::string forwarded_for;

    // The upgrade answer's X-Kestrava-Match, after a handshake that succeeded.
    std::string match_header;
    int close_code = 0;
    std::string close_reason;
    bool timed_out = false;
    boost::asio::ip::tcp::socket& socket() { return boost::beast::get_lowest_layer(ws_).socket(); }

  private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    int receive_buffer_ = 0;
    std::string origin_;
    std::string host_;
};
