/*
 * Turns a request-target into a decoded lookup key, or into a verdict with a reason. parse() cuts
 * the target with path_part(), decodes and checks it byte by byte, then checks the decoded text
 * segment by segment. encode() goes the other way, from bytes to escapes, and checks nothing; no
 * state is shared between calls.
 */
#include "net/RequestPath.h"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes unsigned char because a signed byte of 0x80 or above would be negative and count as below
// 0x20, refusing UTF-8 paths.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

RequestPath refused(RequestPath::Verdict verdict, std::string why) {
    RequestPath result;
    result.verdict = verdict;
    result.why = std::move(why);
    return result;
}

}  // namespace

std::string_view RequestPath::path_part(std::string_view target) {
    // A '#' ends the path too, whichever of the two comes first.
    const auto query = target.find_first_of("?#");
    return query == std::string_view::npos ? target : target.substr(0, query);
}

RequestPath RequestPath::parse(std::string_view target) {
    // The bound covers the whole target, query included, and is tested before anything is
    // allocated.
    if (target.size() > MAX_TARGET_BYTES) return refused(Verdict::TooLong, "path too long");
    if (target.empty() || target.front() != '/') return refused(Verdict::Bad, "path must start with /");
    const std::string_view raw = path_part(target);
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Both digits must lie inside raw: "/%4" has size 3, so at i = 1 the test 3 >= 3
            // refuses it.
            if (i + 2 >= raw.size()) return refused(Verdict::Bad, "bad percent escape");
            const int h = hex_value(raw[i + 1]);
            const int l = hex_value(raw[i + 2]);
            if (h < 0 || l < 0) return refused(Verdict::Bad, "bad percent escape");
            c = static_cast<char>(h * 16 + l);
            i += 2;
        }
        // Tested after decoding, so "%5C" is refused like a plain backslash. Decoding happens
        // once: "%252e" stays "%2e".
        if (c == '\\') return refused(Verdict::Bad, "backslash in path");
        if (is_control(static_cast<unsigned char>(c))) return refused(Verdict::Bad, "control byte in path");
        decoded.push_back(c);
    }
    // Segment by segment: none empty (but the root's), none "." or "..".
    if (decoded != "/") {
        std::size_t start = 1;
        // Split only now, so an escaped "%2F" separates segments too. The <= lets "/a/" reach its
        // empty last segment (start 3, size 3) and be refused.
        while (start <= decoded.size()) {
            auto end = decoded.find('/', start);
            if (end == std::string::npos) end = decoded.size();
            const std::string_view segment(decoded.data() + start, end - start);
            if (segment.empty()) return refused(Verdict::Bad, "empty path segment");
            if (segment == "." || segment == "..") return refused(Verdict::Bad, "dot segment in path");
            start = end + 1;
        }
    }
    RequestPath result;
    result.verdict = Verdict::Ok;
    result.path = std::move(decoded);
    return result;
}

std::string RequestPath::encode(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            text.push_back(c);
        } else {
            text.push_back('%');
            // High half first: byte 0xE9 becomes "%E9".
            text.push_back(digits[byte >> 4]);
            text.push_back(digits[byte & 0xF]);
        }
    }
    return text;
}
