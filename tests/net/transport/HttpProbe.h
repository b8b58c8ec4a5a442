#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <optional>
#include <string>

// A plain HTTP client for the tests that writes whatever bytes it is given (well-formed requests,
// broken ones, one byte at a time, a pipelined flood) and reads the server's answers through
// Beast's parser. Every call runs its own io_context for a bounded time, so a test never hangs.
class HttpProbe {
  public:
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    bool connect(unsigned short port);
    // Writes the bytes; false once the server has closed the connection.
    bool send(const std::string& bytes);
    // The next answer (`head`: the answer to a HEAD request, which has no body), or nothing once
    // the connection ended or `timeout` passed.
    std::optional<Response> read(bool head = false,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True once the server ended the connection (a read sees its end) within `timeout`.
    bool ended(std::chrono::milliseconds timeout);
    // Ends the connection with a reset instead of a close (as a proxy's health check does).
    void reset();

    // Writes `request` on a fresh connection and reads its answer.
    static std::optional<Response> fetch(unsigned short port, const std::string& request, bool head = false);
    // A GET request for `target` with `headers` (each "Name: value\r\n").
    static std::string get(const std::string& target, const std::string& headers = "");

  private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
    boost::beast::flat_buffer buffer_;
};
