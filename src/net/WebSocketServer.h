#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/Lobby.h"
#include "net/ServerOptions.h"

class ServerConnection;

// The match server on the network: a WebSocket listener on one I/O thread of its own that hands
// every whole text message to the Lobby and sends the Lobby's answers back, with the transport's
// limits (handshake time, message size, rate, send queue, pings). A second thread syncs the
// lobby's records: one batch at a time, covering every write since the previous one, after which
// the messages the lobby held for it go out. The standalone server and the game's --host run
// this same class.
class WebSocketServer {
  public:
    // The subprotocol a client must offer in its handshake.
    static constexpr const char* SUBPROTOCOL = "kestrava.1";

    explicit WebSocketServer(ServerOptions options);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Rebuilds the unfinished matches of the data directory, listens on `port` (0: any free port)
    // and starts the I/O thread. False, with error() saying why, when it cannot listen.
    bool start(unsigned short port);
    // The port it listens on, once started.
    unsigned short port() const { return port_; }
    const std::string& error() const { return error_; }
    // Tells every client that the server closes (an error message, then a close frame with the
    // reason), waits up to `grace` for the closes, and stops the I/O thread. Safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // Connections at this moment, handshakes included.
    std::size_t connection_count() const { return connection_count_.load(); }
    // True once the records could not be synced: the server stopped serving (the process should
    // end; a restart rebuilds the matches from what is on the disk).
    bool failed() const { return failed_.load(); }

  private:
    friend class ServerConnection;

    // Called by ServerConnection on the I/O thread.
    void connection_opened(const std::shared_ptr<ServerConnection>& connection);
    void message_received(std::uint64_t id, std::string_view text);
    void connection_ended(std::uint64_t id, bool was_open, const std::string& why);
    void log(const std::string& line);
    const ServerOptions& options() const { return options_; }

    void accept_next();
    void schedule_tick();
    void deliver(std::vector<Outgoing> outgoing);
    // Starts a sync of the lobby's records unless one runs or nothing waits for one.
    void sync_next();
    void flush_lobby_log();
    void begin_shutdown();

    ServerOptions options_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer tick_timer_;
    boost::asio::steady_timer retry_timer_;
    boost::asio::steady_timer shutdown_timer_;
    std::unique_ptr<Lobby> lobby_;
    // Every live connection, handshakes included, by id.
    std::unordered_map<std::uint64_t, std::weak_ptr<ServerConnection>> live_;
    std::uint64_t next_id_ = 1;
    std::atomic<std::size_t> connection_count_{0};
    bool shutting_down_ = false;
    unsigned short port_ = 0;
    std::string error_;
    std::thread thread_;
    boost::asio::thread_pool sync_thread_{1};
    // Retires full journals (a sync of every file one covered) beside the batches' syncs.
    boost::asio::thread_pool retire_thread_{1};
    bool syncing_ = false;
    std::mutex log_mutex_;
    bool stopped_ = false;
    std::atomic<bool> failed_{false};
};
