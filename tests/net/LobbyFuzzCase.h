#pragma once

// One fuzz case for the lobby's receive path, shared by the libFuzzer target
// (fuzz/ProtocolFuzzer.cpp) and the seeded slice in the suite: arbitrary bytes become messages
// from three connections (the two seats of a match and a stranger) and each answer is checked.
// Every answer must read as a server message within the size limit; every malformed message must
// get a one-line error; and a match may change only when its sender is told of its own move.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/Lobby.h"
#include "net/MatchHost.h"
#include "net/Protocol.h"

namespace lobby_fuzz {

// Placeholders in an input, replaced with the real values so that inputs reach past the checks.
inline void fill_in(std::string& text, const std::string& code, const std::string& token0,
                    const std::string& token1) {
    auto replace = [&](const std::string& mark, const std::string& value) {
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    };
    replace("@CODE@", code);
    replace("@T0@", token0);
    replace("@T1@", token1);
}

// Runs the bytes; returns an empty text, or what went wrong.
inline std::string run(std::string_view bytes) {
    LobbyOptions options;
    std::uint64_t counter = 0;
    options.entropy = [&counter](unsigned char* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<unsigned char>((++counter * 0x9E3779B97F4A7C15ull) >> 56);
    };
    Lobby lobby(options);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto welcome_of = [](const std::vector<Outgoing>& out) {
        std::string error;
        for (const Outgoing& message : out) {
            const auto decoded = Protocol::decode_server(message.text, error);
            if (decoded && std::holds_alternative<WelcomeMessage>(*decoded))
                return std::get<WelcomeMessage>(*decoded);
        }
        return WelcomeMessage{};
    };
    const WelcomeMessage first = welcome_of(lobby.receive(1, R"({"type":"create"})", now));
    const WelcomeMessage second =
        welcome_of(lobby.receive(2, R"({"type":"join","code":")" + first.code + "\"}", now));
    if (first.code.empty() || second.token.empty()) return "the match did not start";
    const MatchHost* host = lobby.find(first.code);

    // Messages are separated by the byte 0x1E; the first byte of each picks the connection
    // (1, 2, 3) and whether the connection drops or the clock moves a minute on after it.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\x1e', start);
        if (end == std::string_view::npos) end = bytes.size();
        const unsigned char head = static_cast<unsigned char>(bytes[start]);
        std::string text(bytes.substr(start + 1, end - start - (end > start ? 1 : 0)));
        start = end + 1;
        if (text.size() > Protocol::MAX_CLIENT_MESSAGE) text.resize(Protocol::MAX_CLIENT_MESSAGE);
        fill_in(text, first.code, first.token, second.token);
        const ConnectionId from = 1 + head % 3;
        now += std::chrono::milliseconds(200);

        host = lobby.find(first.code);
        std::string before[2];
        if (host) {
            for (int seat = 0; seat < 2; ++seat)
                before[seat] =
                    Protocol::view_text(host->match().view(seat, false), host->match().legal_moves(seat));
        }
        std::string problem;
        const bool well_formed = Protocol::decode_client(text, problem).has_value();
        if (!well_formed && (problem.empty() || problem.find('\n') != std::string::npos))
            return "a refusal that is not one line: " + problem;
        bool mover_told = false;
        std::vector<Outgoing> out = lobby.receive(from, text, now);
        // The answers to the message itself; those of a drop or a tick come after them.
        const std::size_t answers = out.size();
        if ((head & 0x30) == 0x10) {
            std::vector<Outgoing> more = lobby.disconnected(from, now);
            out.insert(out.end(), more.begin(), more.end());
        }
        if ((head & 0xC0) == 0x40) {
            now += std::chrono::seconds(61);
            std::vector<Outgoing> more = lobby.tick(now);
            // The clock ran on: a forfeit is the server's own ruling, whoever hears of it.
            mover_told = true;
            out.insert(out.end(), more.begin(), more.end());
        }
        for (std::size_t k = 0; k < out.size(); ++k) {
            const Outgoing& message = out[k];
            if (message.text.size() > Protocol::MAX_SERVER_MESSAGE) return "an answer over the size limit";
            std::string error;
            const auto decoded = Protocol::decode_server(message.text, error);
            if (!decoded) return "an answer that does not read back: " + error;
            if (!well_formed && k < answers && message.to == from && !message.text.empty() &&
                !std::holds_alternative<ErrorMessage>(*decoded))
                return "a malformed message answered with something other than an error";
            if (message.to == from && std::holds_alternative<UpdateMessage>(*decoded)) mover_told = true;
            if (std::holds_alternative<SnapshotMessage>(*decoded)) mover_told = true;
        }
        host = lobby.find(first.code);
        if (host && !mover_told) {
            for (int seat = 0; seat < 2; ++seat) {
                if (Protocol::view_text(host->match().view(seat, false), host->match().legal_moves(seat)) !=
                    before[seat])
                    return "the match changed without a move its sender was told of: " + text;
            }
        }
    }
    return {};
}
}  // namespace lobby_fuzz
