#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/ClientOptions.h"
#include "net/LinkEvent.h"

class WebSocketClient;

// A client's connection to a match server for a program that has a frame loop (the game) or a
// test: the connection runs on a thread of its own, and the caller polls whole messages and
// state changes from a thread-safe queue. One link is one connection: to reconnect, make a new
// link. Opened, then any number of Message events, then exactly one Closed (also when it never
// opened).
class ClientLink {
  public:
    explicit ClientLink(ClientOptions options);
    // Closes the connection (a close frame when open) and stops the thread.
    ~ClientLink();
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    // Called on the link's thread whenever an event is queued (e.g. to wake a waiting frame
    // loop); set it before start().
    void set_notify(std::function<void()> notify) { notify_ = std::move(notify); }
    // Starts connecting. False, with `error` saying why, when it cannot even try (a CA file that
    // cannot be read).
    bool start(std::string& error);
    // Queues a text message for the server (dropped unless the link is open).
    void send(std::string text);
    // Closes the connection; a Closed event follows.
    void close();
    // The events queued since the last call, oldest first.
    std::vector<LinkEvent> poll();
    // Waits until an event is queued or `timeout` passes; true when one is queued.
    bool wait(std::chrono::milliseconds timeout);

  private:
    void push(LinkEvent event);

    ClientOptions options_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::steady_timer stop_timer_;
    std::shared_ptr<WebSocketClient> client_;
    // Both touched on the link's thread only.
    bool ended_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::function<void()> notify_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<LinkEvent> events_;
};
