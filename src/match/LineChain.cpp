#include "match/LineChain.h"

#include <boost/crc.hpp>

namespace {
// The suffix " ~" and eight hex digits.
constexpr std::size_t SUFFIX = 10;

using Crc32c = boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true>;

// The bits of `value` in the opposite order.
std::uint32_t reflected(std::uint32_t value) {
    value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
    value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
    value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
    value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
    return (value >> 16) | (value << 16);
}
}  // namespace

std::uint32_t LineChain::crc32c(std::string_view text, std::uint32_t crc) {
    // To go on from an earlier CRC the register starts where that one left off: the final xor
    // undone, and in the unreflected order in which the engine takes its initial value.
    Crc32c engine(reflected(crc ^ 0xFFFFFFFFu));
    engine.process_bytes(text.data(), text.size());
    return engine.checksum();
}

std::string LineChain::hex(std::uint32_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

std::uint32_t LineChain::next(std::string_view text) const {
    const std::uint32_t before = started_ ? crc32c(hex(last_)) : 0;
    return crc32c(text, before);
}

std::string LineChain::seal(std::string_view text) {
    last_ = next(text);
    started_ = true;
    std::string line(text);
    line += " ~";
    line += hex(last_);
    line += '\n';
    return line;
}

bool LineChain::open(std::string_view line, std::string_view& text, std::string& why) {
    if (line.size() < SUFFIX || line.compare(line.size() - SUFFIX, 2, " ~") != 0) {
        why = "缺少校验码";
        return false;
    }
    const std::string_view given = line.substr(line.size() - SUFFIX + 2);
    for (char ch : given) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) {
            why = "缺少校验码";
            return false;
        }
    }
    const std::string_view body = line.substr(0, line.size() - SUFFIX);
    const std::uint32_t expected = next(body);
    if (given != hex(expected)) {
        why = "校验码不符（文件已损坏，或有行被改动、删去或调换）";
        return false;
    }
    last_ = expected;
    started_ = true;
    text = body;
    return true;
}
