/*
 * Builds the request target of the handshake, escaping the match code byte by byte.
 */
#include "net/ClientOptions.h"

std::string ClientOptions::target() const {
    if (match_code.empty()) return "/";
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string target = "/?m=";
    for (const char c : match_code) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            target += c;
        } else {
            // For example '-' is 0x2D and becomes "%2D"; a UTF-8 character of three bytes becomes
            // three escapes.
            target += '%';
            target += HEX[byte >> 4];
            target += HEX[byte & 0x0F];
        }
    }
    return target;
}
