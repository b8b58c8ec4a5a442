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
    // Connecting, the TLS handshake and the WebSocket upgrade together must end within this.
    std::chrono::milliseconds handshake_timeout{10000};
    // Silence for half of this brings a ping; silence for all of it ends the connection.
    std::chrono::milliseconds idle_timeout{10000};
    // The largest message taken from the server.
    std::size_t max_message_bytes = 64 * 1024;
};
