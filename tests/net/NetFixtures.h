#pragma once

// Helpers for the network logic's tests: a lobby with seeded random bytes, clients that keep
// what the server told them, and computer players that drive them.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "net/BatchRun.h"
#include "net/Lobby.h"
#include "net/Protocol.h"

namespace net_test {
using Clock = std::chrono::steady_clock;

// Random bytes from a seeded generator: the same codes, tokens and seeds on every run.
inline std::function<void(unsigned char*, std::size_t)> seeded_entropy(std::uint64_t seed) {
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((*generator)());
    };
}

inline LobbyOptions options(std::uint64_t seed, const std::string& data_dir = {}) {
    LobbyOptions options;
    options.data_dir = data_dir;
    options.entropy = seeded_entropy(seed);
    return options;
}

// What one client connection heard, decoded, and the state it keeps from it.
struct Client {
    ConnectionId id = 0;
    std::vector<std::string> texts;
    std::vector<ServerMessage> messages;
    std::optional<WelcomeMessage> welcome;
    std::optional<SeatView> view;
    std::vector<Move> legal;
    bool closed = false;

    void hear(const std::string& text) {
        texts.push_back(text);
        std::string error;
        std::optional<ServerMessage> message = Protocol::decode_server(text, error);
        if (!message) throw std::runtime_error("undecodable server message: " + error + ": " + text);
        if (auto* welcome_message = std::get_if<WelcomeMessage>(&*message)) welcome = *welcome_message;
        if (auto* snapshot = std::get_if<SnapshotMessage>(&*message)) {
            view = snapshot->view;
            legal = snapshot->legal;
        }
        if (auto* update = std::get_if<UpdateMessage>(&*message); update && !update->steps.empty()) {
            view = update->steps.back().view;
            legal = update->steps.back().legal;
        }
        messages.push_back(std::move(*message));
    }
    template <typename T>
    const T* last() const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (const T* found = std::get_if<T>(&*it)) return found;
        }
        return nullptr;
    }
    void forget() {
        texts.clear();
        messages.clear();
    }
};

// A lobby and the clients on it; every answer goes to its client.
struct Table {
    Lobby lobby;
    std::map<ConnectionId, Client> clients;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

    explicit Table(LobbyOptions lobby_options) : lobby(std::move(lobby_options)) {}

    Client& client(ConnectionId id) {
        Client& c = clients[id];
        c.id = id;
        return c;
    }
    // Hands `out` to its clients, with what a sync of the records then releases (as the
    // transport does); returns all of it.
    std::vector<Outgoing> deliver(std::vector<Outgoing> out) {
        if (lobby.sync_pending()) {
            std::uint64_t number = 0;
            const auto batch = lobby.take_sync_batch(number);
            const bool durable = run(batch) && batch->retire();
            std::vector<Outgoing> released = lobby.synced(number, durable);
            if (durable) lobby.files_written(number);
            out.insert(out.end(), released.begin(), released.end());
        }
        for (const Outgoing& message : out) {
            Client& to = client(message.to);
            to.hear(message.text);
            if (message.close_after) to.closed = true;
        }
        return out;
    }
    std::vector<Outgoing> send(ConnectionId from, const std::string& text) {
        now += std::chrono::milliseconds(100);
        return deliver(lobby.receive(from, text, now));
    }
    std::vector<Outgoing> send(ConnectionId from, const ClientMessage& message) {
        return send(from, Protocol::encode(message));
    }
    std::vector<Outgoing> drop(ConnectionId id) { return deliver(lobby.disconnected(id, now)); }
    std::vector<Outgoing> tick_after(std::chrono::seconds wait) {
        now += wait;
        return deliver(lobby.tick(now));
    }
    // Creates a match on connection `a` and joins it on `b`; returns the code.
    std::string start(ConnectionId a, ConnectionId b) {
        send(a, CreateRequest{});
        const std::string code = client(a).welcome->code;
        send(b, JoinRequest{code});
        return code;
    }
};

// Plays the match between clients `a` and `b` with computer players choosing from what each
// client was told, until it is decided or `max_moves` were sent; `before_move` sees each
// position first. Returns the moves sent.
template <typename BeforeMove>
int play(Table& table, ConnectionId a, ConnectionId b, std::uint64_t seed, int max_moves,
         BeforeMove before_move) {
    auto first = ComputerPlayer::create(Difficulty::Easy, seed);
    auto second = ComputerPlayer::create(Difficulty::Easy, seed + 1);
    int sent = 0;
    std::int64_t id = 0;
    while (sent < max_moves) {
        Client& one = table.client(a);
        Client& two = table.client(b);
        if (!one.view || one.view->phase == MatchPhase::Decided) break;
        Client& mover = one.legal.empty() ? two : one;
        if (mover.legal.empty()) break;
        before_move(mover);
        const ComputerPlayer& player = &mover == &one ? *first : *second;
        const Move move = player.choose(*mover.view, mover.legal);
        table.send(mover.id, MoveRequest{++id, move});
        ++sent;
    }
    return sent;
}
}  // namespace net_test
