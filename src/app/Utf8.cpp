/*
 * Converts between UTF-8 bytes and code points and trims text by Unicode white space. Decoding and
 * trimming walk the text through the same reader, which consumes at least one byte per call, so
 * both loops end even on malformed input. Decoding turns bad bytes into U+FFFD, so encoding the
 * result need not restore the original; trimming cuts the original bytes and leaves bad ones
 * inside untouched.
 */
#include "app/Utf8.h"

#include <utility>

namespace {
// Reads the code point that starts at byte `pos` and returns it with its length in bytes.
// An invalid or cut-off sequence yields U+FFFD for one byte, and so does a sequence that is
// well formed but not allowed: an overlong form (C0 80 would otherwise be a NUL), a surrogate,
// or a value beyond U+10FFFF.
std::pair<char32_t, std::size_t> read_code_point(std::string_view text, std::size_t pos) {
    auto byte = static_cast<unsigned char>(text[pos]);
    std::size_t extra = byte < 0x80           ? 0
                        : (byte >> 5) == 0x6  ? 1
                        : (byte >> 4) == 0xE  ? 2
                        : (byte >> 3) == 0x1E ? 3
                                              : 9;
    // The 9 marks a byte that cannot start a sequence; otherwise the last extra byte must lie
    // inside the text.
    if (extra == 9 || pos + extra >= text.size() + (extra == 0 ? 1 : 0)) return {U'\uFFFD', 1};
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes.
    char32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto next = static_cast<unsigned char>(text[pos + k]);
        if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
        code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (code < shortest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {U'\uFFFD', 1};
    return {code, extra + 1};
}
}  // namespace

std::vector<char32_t> Utf8::decode(std::string_view text) {
    std::vector<char32_t> result;
    // Each code point takes at least one byte, so this capacity is never outgrown.
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto [code, size] = read_code_point(text, pos);
        result.push_back(code);
        pos += size;
    }
    return result;
}

std::string Utf8::encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+89C4 becomes E8 A7 84: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Utf8::encode(const std::vector<char32_t>& code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) out += encode(c);
    return out;
}

std::size_t Utf8::length(std::string_view text) {
    return decode(text).size();
}

bool Utf8::is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string Utf8::trim(std::string_view text) {
    // These starting values mean nothing visible was found: blank or empty text keeps begin at its
    // size and end at 0, which gives an empty string.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [code, size] = read_code_point(text, pos);
        if (!is_whitespace(code)) {
            if (begin == text.size()) begin = pos;
            end = pos + size;
        }
        pos += size;
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}
