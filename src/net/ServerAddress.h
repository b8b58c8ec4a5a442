#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a client connects: "ws://HOST[:PORT]", "wss://HOST[:PORT]" or a bare "HOST[:PORT]"
// (taken as ws://). An IPv6 address goes in brackets: "ws://[::1]:7410". Without a port, ws://
// uses the match server's own port and wss:// the HTTPS port 443 of a TLS-terminating proxy.
struct ServerAddress {
    static constexpr unsigned short DEFAULT_PORT = 7410;
    static constexpr unsigned short DEFAULT_TLS_PORT = 443;

    bool tls = false;
    std::string host;
    unsigned short port = DEFAULT_PORT;

    // The address in `text`, or nothing with `error` saying what is wrong.
    static std::optional<ServerAddress> parse(std::string_view text, std::string& error);
    // "HOST:PORT" (brackets around an IPv6 host).
    std::string host_port() const;
    // The scheme, host and port, as parse() reads them.
    std::string url() const;
};
