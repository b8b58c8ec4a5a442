/*
 * Reads a typed server address into a scheme flag, host and port, and writes one back as text.
 * parse() strips a view of the input in a fixed order: scheme, one trailing slash, host, and last
 * the port, which the bracketed and plain forms leave in one variable for a single check. url()
 * builds on host_port(), which puts back the brackets parse() removed.
 */
#include "net/ServerAddress.h"

#include <charconv>

std::optional<ServerAddress> ServerAddress::parse(std::string_view text, std::string& error) {
    ServerAddress address;
    std::string_view rest = text;
    if (rest.substr(0, 5) == "ws://") {
        rest.remove_prefix(5);
    } else if (rest.substr(0, 6) == "wss://") {
        rest.remove_prefix(6);
        address.tls = true;
        address.port = DEFAULT_TLS_PORT;
    } else if (rest.find("://") != std::string_view::npos) {
        error = "unknown scheme in " + std::string(text) + " (use ws:// or wss://)";
        return std::nullopt;
    }
    // The endpoint is always "/": a trailing slash is allowed, any other path is not.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos) {
        error = "a path in " + std::string(text) + " (the server's endpoint is /; give HOST[:PORT])";
        return std::nullopt;
    }
    std::string_view port_text;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "unclosed [ in " + std::string(text);
            return std::nullopt;
        }
        address.host = std::string(rest.substr(1, close - 1));
        const auto after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "unexpected text after ] in " + std::string(text);
                return std::nullopt;
            }
            port_text = after.substr(1);
            // An empty port text means that no port was given, so "[::1]:" is marked with "x",
            // which fails the number check below.
            if (port_text.empty()) port_text = "x";
        }
    } else {
        const auto colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = rest.substr(colon + 1);
            // A second colon means an IPv6 address without brackets: "fe80::1" splits into host
            // "fe80" and port text ":1", and is refused as a bad port.
            if (port_text.empty() || port_text.find(':') != std::string_view::npos) port_text = "x";
        }
    }
    if (address.host.empty()) {
        error = "no host in " + std::string(text);
        return std::nullopt;
    }
    if (!port_text.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        // from_chars stops at the first non-digit, so the end test is what refuses "80a"; a number
        // too big for unsigned shows up in ec.
        if (ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 || value > 65535) {
            error = "bad port in " + std::string(text) + " (1 to 65535)";
            return std::nullopt;
        }
        address.port = static_cast<unsigned short>(value);
    }
    return address;
}

std::string ServerAddress::host_port() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string ServerAddress::url() const {
    return (tls ? "wss://" : "ws://") + host_port();
}
