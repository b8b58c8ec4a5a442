#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "net/ServerAddress.h"

// How a client connects: where, which certificates it trusts for wss://, and its limits.
struct ClientOptions {
    ServerAddress address;
    // A PEM file of the certificate authorities to trust for wss:// (empty: the system's store).
    std::string ca_file;
    std::string subprotocol = "kestrava.1";
    // The match this connection is for, when the client knows it (a join, a resume, a
    // reconnect): it goes into the handshake's target as "/?m=CODE", so that a proxy in front of
    // several servers can route the connection to the match's server. Empty: the target is "/".
    std::string match_code;
    // Connecting, the TLS handshake and the WebSocket upgrade together must end within this.
    std::chrono::milliseconds handshake_timeout{10000};
    // Silence for half of this brings a ping; silence for all of it ends the connection.
    std::chrono::milliseconds idle_timeout{10000};
    // The largest message taken from the server.
    std::size_t max_message_bytes = 64 * 1024;

    // The handshake's request target: "/" or "/?m=CODE", the code percent-encoded but for the
    // letters and digits a code is made of (a typed code reaches the server as it was typed).
    std::string target() const;
};
