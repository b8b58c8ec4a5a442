#pragma once

// Bounded waits on a test client's socket: each runs the client's own io_context for at most
// the time given, so a test never hangs on a server that does not answer or does not close.
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>

namespace socket_wait {

// Runs `io` until its work is done or `timeout` passes; on a timeout, cancels what is pending on
// `stream` (a socket, or a stream over one) and lets the cancelled handlers run. True if the work
// was done (`done` was set).
template <class Stream>
bool run_for(boost::asio::io_context& io, Stream& stream, const bool& done,
             std::chrono::milliseconds timeout) {
    io.restart();
    io.run_for(timeout);
    if (done) return true;
    stream.cancel();
    io.restart();
    io.run_for(std::chrono::seconds(1));
    return false;
}

// Reads and drops whatever `socket` still brings; true once the peer ended the connection (a read
// fails) within `timeout`.
inline bool until_end(boost::asio::io_context& io, boost::asio::ip::tcp::socket& socket,
                      std::chrono::milliseconds timeout) {
    bool done = false;
    static char sink[4096];
    std::function<void(boost::system::error_code, std::size_t)> on_read;
    on_read = [&](boost::system::error_code ec, std::size_t) {
        if (ec) {
            done = true;
            return;
        }
        socket.async_read_some(boost::asio::buffer(sink), on_read);
    };
    socket.async_read_some(boost::asio::buffer(sink), on_read);
    return run_for(io, socket, done, timeout);
}

}  // namespace socket_wait
