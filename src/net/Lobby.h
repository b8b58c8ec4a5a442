#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Which connection a message came on or goes to; the transport numbers its connections.
using ConnectionId = std::uint64_t;

// A text message for one connection, optionally followed by closing it with a reason.
struct Outgoing {
    ConnectionId to = 0;
    std::string text;
    bool close_after = false;
    std::string close_reason;
};

// How a Lobby runs: where match records go, how long an absent seat has to come back, and where
// random bytes (codes, tokens, seeds) come from.
struct LobbyOptions {
    // Directory for match records and seat-token hashes; empty: nothing is written.
    std::string data_dir;
    std::chrono::seconds grace{120};
    // Fills the buffer with random bytes; empty: the system's CSPRNG (OpenSSL RAND_bytes).
    // Tests give a seeded source to get the same codes and seeds on every run.
    std::function<void(unsigned char* bytes, std::size_t count)> entropy;
    // Matches held at once; a create beyond it is refused with "server_full".
    std::size_t max_matches = 100000;
};

class LobbyState;
class MatchHost;

// Every match the server holds, and the seam between the connections and those matches: the
// transport hands it whole text messages and connection events and sends what it returns. It
// owns no socket and no thread; one thread calls it. A move is made durable in the match's
// record before the messages that announce it are returned.
class Lobby {
  public:
    explicit Lobby(LobbyOptions options);
    ~Lobby();
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    // A whole text message arrived on a connection (already size-checked by the transport).
    std::vector<Outgoing> receive(ConnectionId from, std::string_view text,
                                  std::chrono::steady_clock::time_point now);
    // The connection is gone (closed, timed out, errored).
    std::vector<Outgoing> disconnected(ConnectionId from, std::chrono::steady_clock::time_point now);
    // Called about once a second: grace periods run out, countdowns are sent.
    std::vector<Outgoing> tick(std::chrono::steady_clock::time_point now);
    // Rebuilds every unfinished match from data_dir (after a restart); returns a log line per
    // match (and one per record it could not read). Call once, before the first receive().
    std::vector<std::string> restore(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Tells every connected client the server is closing (error "server_closing", then close).
    std::vector<Outgoing> shutdown();
    // Log lines for standard error, one per event, oldest first; codes and tokens shortened.
    std::vector<std::string> take_log();

    // Matches held now, and connections seated in one.
    std::size_t match_count() const;
    std::size_t seated_connections() const;
    // The match with this code, or null: for inspection (tests, operators); never for changes.
    const MatchHost* find(const std::string& code) const;

  private:
    std::unique_ptr<LobbyState> state_;
};
