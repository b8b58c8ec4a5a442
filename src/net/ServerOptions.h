#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/Lobby.h"

// What a WebSocketServer is told at its construction: the lobby's own options, where to listen,
// and the transport's limits. The defaults are those of the standalone server.
struct ServerOptions {
    LobbyOptions lobby;
    // The address to listen on ("0.0.0.0" for every IPv4 interface, "127.0.0.1" for this machine).
    std::string bind_address = "0.0.0.0";
    // Connections at once, handshakes included; more are closed as soon as they are accepted.
    std::size_t max_connections = 10000;
    // A connection must finish the HTTP upgrade (and later the closing handshake) within this.
    std::chrono::milliseconds handshake_timeout{10000};
    // Silence for half of this brings a WebSocket ping; silence for all of it closes the connection.
    std::chrono::milliseconds idle_timeout{10000};
    // The largest message a client may send, in bytes.
    std::size_t max_message_bytes = 2048;
    // Bytes waiting to be sent to one connection at most; a client that reads slower is dropped.
    std::size_t max_send_queue_bytes = 256 * 1024;
    // Proxies whose X-Forwarded-For the server believes (addresses as make_address reads them, in
    // its canonical form): a connection from one of them counts its failed joins under the last
    // address that header lists, the client the proxy saw. Empty: every connection counts under
    // its TCP peer, which behind a proxy is the proxy.
    std::vector<std::string> trusted_proxies;
    // Messages a second each connection may send on average, and how many at once.
    double messages_per_second = 20;
    double message_burst = 40;
    // Bytes the kernel may buffer for sending on each connection (0: the system's default).
    int socket_send_buffer = 0;
    // Bytes of messages handed to the lobby and not yet handled, at most: past it, connections
    // that send stop being read until the lobby has caught up to half of it (what a flood of
    // many clients can queue, which the per-connection rate alone does not bound).
    std::size_t max_lobby_backlog_bytes = 16 * 1024 * 1024;
    // Threads on which the server's computer players decide (the lobby's limit on matches
    // against the computer is lobby.max_computer_matches).
    std::size_t computer_threads = 4;
    // Plain HTTP on the same port: the web page's folder (served at /) and the asset pack
    // (served at /assets/), read into memory at start; empty or missing: not served (the log
    // says so). The card table (/cards.json) is always served.
    std::filesystem::path web_dir;
    std::filesystem::path assets_dir;
    // Origins besides the server's own whose pages may open a WebSocket ("https://host:port").
    std::vector<std::string> allowed_origins;
    // A request's headers (its request line included) and body, in bytes at most.
    std::size_t max_request_header_bytes = 8 * 1024;
    std::size_t max_request_body_bytes = 1024;
    // Plain HTTP requests one connection may make; the last answer closes it.
    std::size_t max_requests_per_connection = 100;
    // A kept-alive HTTP connection ends when its next request has not come whole within this,
    // and answers no request begun past its lifetime (an answer under way is let finish): a
    // client that asks now and then holds a connection slot no longer than that.
    std::chrono::milliseconds http_idle_timeout{5000};
    std::chrono::milliseconds http_lifetime{60000};
    // How long one answer may take to reach a client that reads slowly.
    std::chrono::milliseconds http_write_timeout{30000};
    // How often the lobby's clock ticks (grace periods, matches let go).
    std::chrono::milliseconds tick_interval{100};
    // Called on the lobby's thread once the records could not be synced and the server stopped serving.
    std::function<void()> failed;
    // Receives one line per event (no newline); empty: standard error.
    std::function<void(const std::string&)> log;
};
