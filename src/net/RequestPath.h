#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The file path a plain HTTP request asks for, taken from its request-target: the query is set
// aside, percent escapes are decoded, and anything that could name a place outside the served
// folders (a "." or ".." segment, an empty segment, a backslash, NUL or another control byte,
// before or after decoding) is refused. What is left is the key of a map lookup, never a path
// handed to the file system.
struct RequestPath {
    // Longest request-target taken; a longer one is answered 414.
    static constexpr std::size_t MAX_TARGET_BYTES = 2048;

    enum class Verdict { Ok, Bad, TooLong };

    Verdict verdict = Verdict::Bad;
    // "/" or "/a/b" (decoded bytes), when the verdict is Ok.
    std::string path;
    // Why the target was refused, one short English phrase for the log.
    std::string why;

    static RequestPath parse(std::string_view target);
    // The path part of a request-target, before any '?' (what the WebSocket endpoint checks).
    static std::string_view path_part(std::string_view target);
    // Percent-encodes every byte outside the unreserved set and '/', for a URL inside a page.
    static std::string encode(std::string_view path);
};
