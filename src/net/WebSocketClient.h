#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>

#include "net/ClientOptions.h"

// One WebSocket connection from a client to a match server, over TCP (ws://) or TLS (wss://,
// the certificate and the host name verified), on an io_context the caller runs. The handlers
// are called on that io_context's thread: opened once the server accepted the subprotocol,
// message for every whole text message, ended exactly once with a reason when it is over
// (refused, closed by either side, timed out, lost). The load tool runs thousands of these on
// one thread; ClientLink runs one on a thread of its own.
class WebSocketClient {
  public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(std::string text)> message;
        std::function<void(const std::string& reason)> ended;
    };

    virtual ~WebSocketClient() = default;

    // A connection not yet started, or nothing with `error` set (an unreadable CA file).
    static std::shared_ptr<WebSocketClient> create(boost::asio::io_context& io, const ClientOptions& options,
                                                   Handlers handlers, std::string& error);

    // Resolves, connects and shakes hands; call on the io_context's thread, once.
    virtual void connect() = 0;
    // Queues a text message (dropped unless open); call on the io_context's thread.
    virtual void send(std::string text) = 0;
    // Closes with a normal close frame, or drops the attempt; call on the io_context's thread.
    virtual void close() = 0;
};
