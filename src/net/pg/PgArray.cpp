/*
 * Builds the array text in one pass: both text overloads share a template that quotes and escapes
 * each element, while numbers, which need neither, are joined bare.
 */
#include "net/pg/PgArray.h"

namespace {

template <typename Texts>
std::string quoted(const Texts& values) {
    std::size_t size = 2;
    // Two quotes and a comma per element, plus a sixteenth more for escapes.
    for (const auto& value : values) size += value.size() + 3;
    std::string out;
    out.reserve(size + size / 16);
    out += '{';
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += ',';
        first = false;
        out += '"';
        for (const char c : value) {
            // Unescaped, a quote would end the element early: a"b goes out as "a\"b".
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

}  // namespace

std::string PgArray::texts(const std::vector<std::string>& values) {
    return quoted(values);
}

std::string PgArray::texts(const std::vector<std::string_view>& values) {
    return quoted(values);
}

std::string PgArray::numbers(const std::vector<std::int64_t>& values) {
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    out += '}';
    return out;
}
