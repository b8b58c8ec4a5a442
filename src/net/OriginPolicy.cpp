#include "net/OriginPolicy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The origin's scheme and authority ("host[:port]"), lower case; false when it is not of the
// form "http(s)://authority" with nothing after.
bool split_origin(std::string_view origin, std::string& scheme, std::string& authority) {
    const std::string text = lower(origin);
    const auto colon = text.find("://");
    if (colon == std::string::npos) return false;
    scheme = text.substr(0, colon);
    authority = text.substr(colon + 3);
    if (scheme != "http" && scheme != "https") return false;
    if (authority.empty() || authority.find_first_of("/?#@ \t") != std::string::npos) return false;
    // The scheme's default port written out is the same origin as without it.
    const std::string default_port = scheme == "https" ? ":443" : ":80";
    if (authority.size() > default_port.size() &&
        authority.compare(authority.size() - default_port.size(), default_port.size(), default_port) == 0)
        authority.resize(authority.size() - default_port.size());
    return true;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port"; an absent port is left empty.
void split_authority(const std::string& authority, std::string& host, std::string& port) {
    std::size_t colon = std::string::npos;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.rfind(':');
    }
    host = colon == std::string::npos ? authority : authority.substr(0, colon);
    port = colon == std::string::npos ? std::string() : authority.substr(colon + 1);
}

// A host no DNS answer can stand for: an IPv4 or IPv6 literal ("[::1]" as a Host writes it) or
// localhost. A page's name matching the Host proves nothing by itself: a name the attacker owns
// can be made to point at this server, and the browser then sends that name in both headers.
bool literal_host(const std::string& host) {
    if (host == "localhost") return true;
    unsigned char address[16];
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
    return inet_pton(AF_INET, host.c_str(), address) == 1;
}

}  // namespace

OriginPolicy::OriginPolicy(std::vector<std::string> allowed) {
    for (const auto& origin : allowed) {
        std::string scheme, authority;
        if (split_origin(origin, scheme, authority)) allowed_.push_back(scheme + "://" + authority);
    }
}

bool OriginPolicy::valid(std::string_view origin, std::string& error) {
    std::string scheme, authority;
    if (split_origin(origin, scheme, authority)) return true;
    error = "an origin is http:// or https://, a host and an optional :port, nothing after (not " +
            std::string(origin) + ")";
    return false;
}

bool OriginPolicy::allows(std::string_view origin, std::string_view host) const {
    std::string scheme, authority;
    if (!split_origin(origin, scheme, authority)) return false;
    if (std::find(allowed_.begin(), allowed_.end(), scheme + "://" + authority) != allowed_.end())
        return true;
    // The same host and port as the request's: each side's port, when it names none, is the
    // default of the scheme the page was loaded with.
    const std::string fallback = scheme == "https" ? "443" : "80";
    std::string origin_host, origin_port, request_host, request_port;
    split_authority(authority, origin_host, origin_port);
    split_authority(lower(host), request_host, request_port);
    if (origin_port.empty()) origin_port = fallback;
    if (request_port.empty()) request_port = fallback;
    return literal_host(request_host) && origin_host == request_host && origin_port == request_port;
}
