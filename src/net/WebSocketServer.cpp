#include "net/WebSocketServer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>

#include "net/ServerConnection.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

WebSocketServer::WebSocketServer(ServerOptions options)
    : options_(std::move(options)),
      acceptor_(io_),
      tick_timer_(io_),
      retry_timer_(io_),
      shutdown_timer_(io_) {}

WebSocketServer::~WebSocketServer() {
    stop();
}

bool WebSocketServer::start(unsigned short port) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(options_.bind_address, ec);
    if (ec) {
        error_ = "bad listening address " + options_.bind_address + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_ =
            "cannot listen on " + options_.bind_address + ":" + std::to_string(port) + ": " + ec.message();
        acceptor_.close(ec);
        return false;
    }
    port_ = acceptor_.local_endpoint().port();

    lobby_ = std::make_unique<Lobby>(options_.lobby);
    for (const auto& line : lobby_->restore()) log("restored: " + line);
    flush_lobby_log();
    log("listening on " + options_.bind_address + ":" + std::to_string(port_));

    accept_next();
    schedule_tick();
    thread_ = std::thread([this] { io_.run(); });
    return true;
}

void WebSocketServer::stop(std::chrono::milliseconds grace) {
    if (stopped_) return;
    stopped_ = true;
    if (!thread_.joinable()) return;
    asio::post(io_, [this, grace] {
        begin_shutdown();
        shutdown_timer_.expires_after(grace);
        shutdown_timer_.async_wait([this](boost::system::error_code ec) {
            if (!ec) io_.stop();
        });
    });
    thread_.join();
    sync_thread_.join();
    retire_thread_.join();
    // The handlers still pending hold the last connections; they go with the lobby's records.
    lobby_.reset();
}

void WebSocketServer::begin_shutdown() {
    shutting_down_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    tick_timer_.cancel();
    retry_timer_.cancel();
    // The lobby words the message to its seated clients; every connection closes with 1001.
    for (auto& message : lobby_->shutdown()) {
        const auto found = live_.find(message.to);
        const auto connection = found == live_.end() ? nullptr : found->second.lock();
        if (!connection || message.text.empty()) continue;
        connection->send(std::make_shared<const std::string>(std::move(message.text)));
        connection->close_after_queue(websocket::close_code::going_away, "server closing");
    }
    flush_lobby_log();
    const auto closing = std::make_shared<const std::string>(nlohmann::json{
        {"type", "error"},
        {"code", "server_closing"},
        {"message", "服务器正在关闭。"}}.dump());
    std::vector<std::shared_ptr<ServerConnection>> connections;
    for (auto& [id, weak] : live_) {
        if (auto connection = weak.lock()) connections.push_back(connection);
    }
    for (auto& connection : connections) {
        if (connection->closing()) continue;
        if (connection->open()) {
            connection->send(closing);
            connection->close_after_queue(websocket::close_code::going_away, "server closing");
        } else {
            connection->abort("server closing");
        }
    }
    if (live_.empty()) io_.stop();
}

void WebSocketServer::accept_next() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (shutting_down_) return;
        if (ec) {
            // Out of descriptors or a like failure: try again a little later rather than spin.
            log("accept failed: " + ec.message());
            retry_timer_.expires_after(std::chrono::milliseconds(100));
            retry_timer_.async_wait([this](boost::system::error_code wait_ec) {
                if (!wait_ec && !shutting_down_) accept_next();
            });
            return;
        }
        if (live_.size() >= options_.max_connections) {
            log("refused a connection: " + std::to_string(live_.size()) + " connections already");
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            if (options_.socket_send_buffer > 0) {
                socket.set_option(asio::socket_base::send_buffer_size(options_.socket_send_buffer), ignored);
            }
            const auto id = next_id_++;
            auto connection = std::make_shared<ServerConnection>(std::move(socket), id, *this);
            live_.emplace(id, connection);
            connection_count_ = live_.size();
            connection->start();
        }
        accept_next();
    });
}

void WebSocketServer::schedule_tick() {
    tick_timer_.expires_after(options_.tick_interval);
    tick_timer_.async_wait([this](boost::system::error_code ec) {
        if (ec || shutting_down_) return;
        deliver(lobby_->tick(std::chrono::steady_clock::now()));
        schedule_tick();
    });
}

void WebSocketServer::connection_opened(const std::shared_ptr<ServerConnection>& connection) {
    log("connection " + std::to_string(connection->id()) + " opened");
}

void WebSocketServer::message_received(std::uint64_t id, std::string_view text) {
    if (shutting_down_) return;
    deliver(lobby_->receive(id, text, std::chrono::steady_clock::now()));
}

void WebSocketServer::connection_ended(std::uint64_t id, bool was_open, const std::string& why) {
    live_.erase(id);
    connection_count_ = live_.size();
    if (was_open) {
        log("connection " + std::to_string(id) + " ended: " + why);
        if (!shutting_down_) deliver(lobby_->disconnected(id, std::chrono::steady_clock::now()));
    } else {
        log("connection " + std::to_string(id) + " " + why);
    }
    if (shutting_down_ && live_.empty()) io_.stop();
}

void WebSocketServer::deliver(std::vector<Outgoing> outgoing) {
    for (auto& message : outgoing) {
        const auto found = live_.find(message.to);
        if (found == live_.end()) continue;
        const auto connection = found->second.lock();
        if (!connection) continue;
        // A close without words to say before it carries an empty text.
        if (!message.text.empty() || !message.close_after) {
            connection->send(std::make_shared<const std::string>(std::move(message.text)));
        }
        if (message.close_after) {
            connection->close_after_queue(websocket::close_code::policy_error, message.close_reason);
        }
    }
    flush_lobby_log();
    sync_next();
}

void WebSocketServer::sync_next() {
    if (syncing_ || shutting_down_ || !lobby_->sync_pending()) return;
    syncing_ = true;
    std::uint64_t number = 0;
    auto batch = std::make_shared<const RecordStore::Batch>(lobby_->take_sync_batch(number));
    asio::post(sync_thread_, [this, batch, number] {
        const bool durable = batch->run();
        if (durable && batch->retires()) {
            asio::post(retire_thread_, [this, batch] {
                if (batch->retire()) return;
                asio::post(io_, [this] {
                    log("a full journal could not be retired: it stays, and is replayed at start");
                });
            });
        }
        asio::post(io_, [this, number, durable] {
            syncing_ = false;
            deliver(lobby_->synced(number, durable));
            if (!durable) {
                log("the match records cannot be synced to the disk: the server stops");
                failed_ = true;
                begin_shutdown();
                if (options_.failed) options_.failed();
            }
        });
    });
}

void WebSocketServer::flush_lobby_log() {
    for (const auto& line : lobby_->take_log()) log(line);
}

void WebSocketServer::log(const std::string& line) {
    if (options_.log) {
        options_.log(line);
        return;
    }
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::cerr << "kestrava-server: " << line << '\n';
}
