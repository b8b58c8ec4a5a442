/*
 * Runs one WebSocket connection on a thread of its own and hands its events to the caller through
 * a queue. Calls go the other way as tasks posted to `io_`, so that thread alone drives the client
 * once start() has succeeded; `mutex_` guards just the queue.
 */
#include "net/ClientLink.h"

#include <boost/asio/post.hpp>

#include "net/WebSocketClient.h"

ClientLink::ClientLink(ClientOptions options)
    : options_(std::move(options)), work_(boost::asio::make_work_guard(io_)), stop_timer_(io_) {}

ClientLink::~ClientLink() {
    // No thread means start() was not called or failed, so there is nothing to close.
    if (!thread_.joinable()) return;
    boost::asio::post(io_, [this] {
        stopping_ = true;
        if (ended_) {
            io_.stop();
            return;
        }
        client_->close();
        // The close handshake gets half a second; a link being destroyed waits no longer.
        stop_timer_.expires_after(std::chrono::milliseconds(500));
        // If the ended handler comes first, it stops `io_` itself; the timer covers a server that
        // does not answer.
        stop_timer_.async_wait([this](boost::system::error_code) { io_.stop(); });
    });
    thread_.join();
}

bool ClientLink::start(std::string& error) {
    WebSocketClient::Handlers handlers;
    handlers.opened = [this] { push(LinkEvent{LinkEvent::Kind::Opened, {}}); };
    handlers.message = [this](std::string text) {
        push(LinkEvent{LinkEvent::Kind::Message, std::move(text)});
    };
    handlers.ended = [this](const std::string& reason) {
        push(LinkEvent{LinkEvent::Kind::Closed, reason});
        ended_ = true;
        if (stopping_) io_.stop();
    };
    client_ = WebSocketClient::create(io_, options_, std::move(handlers), error);
    if (!client_) return false;
    boost::asio::post(io_, [client = client_] { client->connect(); });
    thread_ = std::thread([this] { io_.run(); });
    return true;
}

void ClientLink::send(std::string text) {
    if (!client_) return;
    boost::asio::post(
        io_, [client = client_, text = std::move(text)]() mutable { client->send(std::move(text)); });
}

void ClientLink::close() {
    if (!client_) return;
    boost::asio::post(io_, [client = client_] { client->close(); });
}

std::vector<LinkEvent> ClientLink::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LinkEvent> taken;
    taken.swap(events_);
    return taken;
}

bool ClientLink::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes an event queued earlier return at once and absorbs spurious wake-ups.
    return ready_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

void ClientLink::push(LinkEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    ready_.notify_all();
    // Called with the mutex released, so the callback may itself call poll() without a deadlock.
    if (notify_) notify_();
}
