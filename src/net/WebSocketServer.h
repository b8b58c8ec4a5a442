#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/DecisionTimes.h"
#include "net/Entropy.h"
#include "net/Handoff.h"
#include "net/HttpResponder.h"
#include "net/Lobby.h"
#include "net/OriginPolicy.h"
#include "net/ServerOptions.h"

class ServerConnection;

// The match server on the network. A WebSocket listener and every connection live on one I/O
// thread, with the transport's limits (handshake time, message size, rate, send queue, pings);
// the Lobby and its timer live on a thread of their own. Whole text messages and the ends of
// connections are handed to the lobby's thread, and its answers back, in batches and in order.
// A third thread syncs the lobby's records: one batch at a time, covering every write since the
// previous one, after which it hands the messages the lobby held for that batch straight to the
// connections (and a fourth writes the batch to the match files). A full disk stops nothing: what
// the journal cannot take is refused, what the files cannot take waits and is tried again; only a
// failed sync stops the server. Plain HTTP requests on the same port are answered from files read
// into memory at start (the web page, the asset pack, the card table). The server's computer
// players decide on a small pool of threads of their own, from copies the lobby hands out; their
// moves come back to the lobby's thread. The standalone server and the game's --host run this
// same class. With a store several servers share, a match not held here is claimed on a pool of
// threads of its own when a client asks for it; a match fenced or lost is let go; a lost lease
// stops every announcement; SIGTERM drains (drain()).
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
    // With a shared store: stops accepting (the listener closes, /health answers 503), hands each
    // match over between two moves (released, its clients told server_closing and closed), then
    // stops. True when every match was handed over within `bound`.
    bool drain(std::chrono::milliseconds bound);
    // True while /health answers 200: started, not draining, and a shared store's lease valid.
    bool serving() const;
    // The code a WebSocket upgrade answer names (X-Kestrava-Match) for `target`: its `m`
    // parameter when that is a match code (8 symbols of the code alphabet, case-folded), else
    // empty.
    static std::string match_code_of(std::string_view target);
    // Connections at this moment, handshakes included.
    std::size_t connection_count() const { return connection_count_.load(); }
    // True once the journal could not be synced: the server stopped serving (the process should
    // end; a restart rebuilds the matches from what is on the disk).
    bool failed() const { return failed_.load(); }
    // How long the computer players took to decide so far, from the moment each was to move
    // (also logged at stop), and of that the thinking alone, without the wait for a thread.
    const DecisionTimes& decision_times() const { return decision_times_; }
    const DecisionTimes& thinking_times() const { return thinking_times_; }

  private:
    friend class ServerConnection;

    // What a connection hands to the lobby: its opening (`text` its address key), a whole text
    // message, a close of the transport's own (`text` the words before it, if any), or its end.
    struct LobbyInput {
        enum class Kind : unsigned char { Opened, Message, Close, Ended };
        std::uint64_t connection = 0;
        std::string text;
        Kind kind = Kind::Message;
        boost::beast::websocket::close_code close_code = boost::beast::websocket::close_code::normal;
        std::string close_reason;
        // With Opened: the fresh code the upgrade answer named, reserved for the connection's create.
        std::string reserved;
    };

    // Called by ServerConnection on the I/O thread.
    void connection_opened(const std::shared_ptr<ServerConnection>& connection);
    void message_received(std::uint64_t id, std::string_view text);
    void connection_ended(std::uint64_t id, bool was_open, const std::string& why);
    // Sends `text` (none when empty) and closes with `code` and `reason`, after every message
    // the lobby still holds for the connection.
    void close_after_lobby(std::uint64_t id, std::string text, boost::beast::websocket::close_code code,
                           std::string reason);
    // True while the lobby's backlog is over its bound: a connection then parks instead of
    // reading on; it is read again once the lobby has caught up.
    bool lobby_full() const { return lobby_backlog_.load() > options_.max_lobby_backlog_bytes; }
    void park(const std::shared_ptr<ServerConnection>& connection);
    // Any thread.
    void log(const std::string& line);
    const ServerOptions& options() const { return options_; }
    const HttpResponder& http() const { return *http_; }
    const OriginPolicy& origins() const { return origins_; }
    // On the I/O thread: a fresh code for an upgrade answer (a shared store only; empty else).
    std::string reserve_code();

    // Reads the web folder and the asset pack into memory (before the I/O thread starts).
    void load_web_files();

    // On the I/O thread.
    void accept_next();
    void send_out(std::vector<Outgoing>& outgoing);
    void resume_parked();
    void begin_io_shutdown();

    // On the lobby's thread.
    void schedule_tick();
    void on_lobby_inputs(std::vector<LobbyInput>& inputs);
    void deliver(std::vector<Outgoing> outgoing);
    // Hands the decisions the lobby asked of its computer seats to the computer's threads.
    void dispatch_computer();
    // Hands the claims and releases the lobby asked of a shared store to the store's threads.
    void dispatch_store();
    // Tells drain() once the lobby has handed every match over.
    void check_drained();
    // Starts a sync of the lobby's records unless one runs or nothing waits for one.
    void sync_next();
    // Tries again, now and then, the changes the match files could not take while no batch
    // comes to try them.
    void retry_files();
    static constexpr std::chrono::milliseconds FILES_RETRY_INTERVAL{1000};
    // True when sync_next() would start a sync now (the last one finished, something waits).
    bool sync_ready() const;
    // The lobby learns that sync `number` finished (its answers already handed to the connections).
    void sync_finished(std::uint64_t number, bool durable, std::vector<std::string> fenced = {});
    void flush_lobby_log();
    // The records cannot be kept: says why, and the server stops serving (failed()).
    void stop_serving(const std::string& why);
    // The lobby tells its seated clients it closes; then the I/O thread closes every connection.
    void begin_shutdown();

    ServerOptions options_;
    // What plain HTTP requests are answered with, fixed once the server started.
    std::unique_ptr<HttpResponder> http_;
    OriginPolicy origins_;
    // The connections' thread: the listener, the connections, live_.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    boost::asio::steady_timer shutdown_timer_;
    // The lobby's thread: the Lobby, its tick, the syncs' results.
    boost::asio::io_context lobby_io_;
    boost::asio::steady_timer tick_timer_;
    std::unique_ptr<Lobby> lobby_;
    std::unique_ptr<Handoff<LobbyInput>> to_lobby_;
    std::unique_ptr<Handoff<Outgoing>> to_connections_;
    // Bytes handed to the lobby and not yet handled; whether connections wait for it to fall,
    // and which (on the I/O thread).
    std::atomic<std::size_t> lobby_backlog_{0};
    std::atomic<bool> resume_wanted_{false};
    // (A parked connection has no read pending to keep it alive: this list does.)
    std::vector<std::shared_ptr<ServerConnection>> parked_;
    // Every live connection, handshakes included, by id.
    std::unordered_map<std::uint64_t, std::weak_ptr<ServerConnection>> live_;
    std::uint64_t next_id_ = 1;
    std::atomic<std::size_t> connection_count_{0};
    // The I/O thread's and the lobby's own word that the server closes.
    bool shutting_down_ = false;
    bool lobby_closing_ = false;
    // How long the closing connections are given, set before the shutdown is posted.
    std::chrono::milliseconds shutdown_grace_{2000};
    unsigned short port_ = 0;
    std::string error_;
    std::thread thread_;
    std::thread lobby_thread_;
    boost::asio::thread_pool sync_thread_{1};
    // Writes each synced batch's changes to the match files.
    boost::asio::thread_pool files_thread_{1};
    // Retires full journals (a sync of every file one covered) beside the batches' syncs.
    boost::asio::thread_pool retire_thread_{1};
    // Frees the matches the lobby let go, off the lobby's thread.
    boost::asio::thread_pool free_thread_{1};
    // The computer players' threads, and how long their decisions took.
    std::unique_ptr<boost::asio::thread_pool> computer_threads_;
    DecisionTimes decision_times_;
    DecisionTimes thinking_times_;
    // The sync under way, on the lobby's thread; the latest one whose journal is on the disk,
    // set by the sync thread once it handed that batch's answers to the connections.
    bool syncing_ = false;
    bool retrying_ = false;
    std::chrono::steady_clock::time_point next_retry_{};
    // On the files thread: writes a batch's changes (and those still waiting), and retires the
    // journals it closed once nothing waits; batches whose journals wait for that.
    bool write_files(const std::shared_ptr<const MatchStore::Batch>& batch);
    std::vector<std::shared_ptr<const MatchStore::Batch>> retiring_;
    std::uint64_t syncing_number_ = 0;
    std::atomic<std::uint64_t> durable_sync_{0};
    std::mutex log_mutex_;
    bool stopped_ = false;
    std::atomic<bool> failed_{false};
    // The store, when shared (claims, leases); null with the journal.
    MatchStore* shared_store_ = nullptr;
    // Claims and releases, which block on the store.
    std::unique_ptr<boost::asio::thread_pool> store_threads_;
    // On the sync thread: matches a commit found fenced, whose messages are not sent (until this
    // server claims one of them again).
    std::set<std::string> fenced_codes_;
    // The fenced matches of each committed batch, for the lobby (taken by sync_finished).
    std::mutex fenced_mutex_;
    std::map<std::uint64_t, std::vector<std::string>> fenced_by_batch_;
    // Codes drawn for upgrade answers, on the I/O thread.
    Entropy io_entropy_;
    std::atomic<bool> started_{false};
    std::atomic<bool> draining_{false};
    std::mutex drain_mutex_;
    std::condition_variable drain_done_;
    bool drained_ = false;
};
