#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which web pages may open a WebSocket to this server, by the upgrade's Origin header: a request
// without one (a desktop client, a tool) always may; a page may when its origin's host and port
// are those the request was sent to (its Host header: the page this server served) and that host
// is an IP address or localhost, or when its origin is one of those the server was told to allow
// (the only way for a page reached by a name, which DNS rebinding could otherwise borrow).
class OriginPolicy {
  public:
    explicit OriginPolicy(std::vector<std::string> allowed = {});

    // `origin` is the header's value, `host` the request's Host header.
    bool allows(std::string_view origin, std::string_view host) const;
    // True for an origin that can be allowed: "http://" or "https://", a host, an optional port,
    // nothing after; `error` says what is wrong otherwise.
    static bool valid(std::string_view origin, std::string& error);

  private:
    std::vector<std::string> allowed_;
};
