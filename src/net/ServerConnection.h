#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "net/HttpResponder.h"
#include "net/TokenBucket.h"

class WebSocketServer;

// One client's connection on the server, from the accepted socket to its end. It reads HTTP
// requests through Beast's parser (bounded headers and body, each request within the handshake
// time): plain requests are answered from the server's files in memory, on a keep-alive
// connection up to a bound; a WebSocket upgrade (path "/", an allowed Origin, subprotocol
// "kestrava.1", or an HTTP refusal that says why) turns it into a match connection, with whole
// text messages in and a bounded queue of messages out. It lives on the server's I/O thread only
// and reports to the server when it opens, receives a message and ends.
class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
  public:
    ServerConnection(boost::asio::ip::tcp::socket socket, std::uint64_t id, WebSocketServer& server);

    std::uint64_t id() const { return id_; }
    // The client's address as failed joins are counted by: the IPv4 address, or an IPv6
    // address's /64 network (one subscriber holds a whole /64).
    const std::string& address_key() const { return address_key_; }
    // The fresh code its upgrade answer named (X-Kestrava-Match) for its create; empty when the
    // request named one (?m=CODE) or the store is the journal.
    const std::string& reserved_code() const { return reserved_code_; }
    // True once the WebSocket handshake succeeded and until the connection ends.
    bool open() const { return open_ && !ended_; }
    // True once a close was asked for (or the connection ended).
    bool closing() const { return closing_ || ended_; }

    // Reads the first request and answers it.
    void start();
    // Queues a text message; a queue over the server's bound drops the connection.
    void send(std::shared_ptr<const std::string> text);
    // Closes with a close frame carrying `reason`, once the messages queued before are sent.
    void close_after_queue(boost::beast::websocket::close_code code, std::string reason);
    // Ends the connection at once, without a close frame (the peer is not reading, or the
    // handshake never finished).
    void abort(const std::string& why);
    // Reads on after the server parked this connection while its lobby was behind.
    void resume_reading();

  private:
    using Stream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void read_request();
    void on_request(boost::beast::error_code ec);
    // From a trusted proxy, the client address its X-Forwarded-For names becomes the address
    // failed joins are counted by.
    void take_forwarded_address(const Request& request);
    void on_unreadable_request(boost::beast::error_code ec);
    void upgrade(Request& request);
    // Writes an answer; then reads the next request, or (`answer.close`) closes, logging `why`
    // when it is not empty.
    void answer(HttpResponder::Answer answer, std::string why);
    void refuse(boost::beast::http::status status, std::string body);
    // Stops sending, reads and drops what the client still sends (so that the answer is not lost
    // to a reset), and ends.
    void linger(std::string why);
    void drain(std::shared_ptr<std::string> why, std::size_t drained);
    void on_accept(boost::beast::error_code ec);
    void read_next();
    void on_read(boost::beast::error_code ec);
    void write_next();
    void on_write(boost::beast::error_code ec);
    void start_close();
    void end(const std::string& why);

    Stream ws_;
    std::uint64_t id_;
    WebSocketServer& server_;
    boost::beast::flat_buffer buffer_;
    std::unique_ptr<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::size_t requests_ = 0;
    // When the connection was accepted: plain HTTP on it ends a lifetime after.
    std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
    std::string peer_;
    // The TCP peer's address, an IPv4 one mapped into IPv6 as plain IPv4 ("?" when unknown).
    std::string peer_address_;
    std::string address_key_;
    std::string reserved_code_;
    TokenBucket bucket_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queued_bytes_ = 0;
    bool open_ = false;
    bool writing_ = false;
    // A close was asked for: nothing more is queued or handed to the lobby.
    bool closing_ = false;
    // The lobby was asked to close this connection once it has sent what it holds for it (the
    // rate error, a binary frame): what comes meanwhile is read and dropped.
    bool close_asked_ = false;
    bool close_started_ = false;
    bool ended_ = false;
    boost::beast::websocket::close_reason close_reason_;
};
