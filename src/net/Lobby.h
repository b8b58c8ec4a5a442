#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/ComputerRequest.h"
#include "net/MatchStore.h"
#include "net/RecordStore.h"

// Which connection a message came on or goes to; the transport numbers its connections.
using ConnectionId = std::uint64_t;

// A text message for one connection, optionally followed by closing it with a reason: because
// the server stops (going_away), or else for what the client did.
struct Outgoing {
    ConnectionId to = 0;
    std::string text;
    bool close_after = false;
    std::string close_reason;
    bool going_away = false;
    // The close frame's code when it is neither of those (the transport's own closes); 0: none.
    std::uint16_t close_code = 0;
};

class MatchHost;

// A claim or a release the lobby asks of a shared store, to be run off the lobby's thread (both
// block on the store); a claim's result goes back to Lobby::claimed(), a release's to released().
struct StoreRequest {
    enum class Kind : unsigned char { Claim, Release };
    Kind kind = Kind::Claim;
    std::uint64_t id = 0;
    std::string code;
    bool force = false;
};

// How a Lobby runs: where match records go, how long an absent seat has to come back, and where
// random bytes (codes, tokens, seeds) come from.
struct LobbyOptions {
    // Directory for match records and seat-token hashes (the journal, RecordStore); empty:
    // nothing is written, unless `store` is given.
    std::string data_dir;
    // Where the matches are kept instead of data_dir's journal (a store several servers share).
    std::shared_ptr<MatchStore> store;
    std::chrono::seconds grace{120};
    // Fills the buffer with random bytes; empty: the system's CSPRNG (OpenSSL RAND_bytes).
    // Tests give a seeded source to get the same codes and seeds on every run.
    std::function<void(unsigned char* bytes, std::size_t count)> entropy;
    // Matches held at once; a create beyond it is refused with "server_full".
    std::size_t max_matches = 100000;
    // Matches against the server's computer held at once; a create asking for the computer
    // beyond it is refused with "computer_full".
    std::size_t max_computer_matches = 1000;
    // The computer's move is applied no sooner than this after it became its move (the table's
    // own pause, so that a person can follow each step).
    std::chrono::milliseconds computer_pause{500};
    // Syncs a file descriptor's data, 0 on success; empty: fdatasync. Tests watch it.
    RecordStore::SyncFunction sync;
    // Failed joins and resumes (a wrong code or token) each client address may make: this many a
    // second on average, and this many at once; past it, its joins and resumes are not tried.
    double failed_seat_requests_per_second = 2;
    double failed_seat_request_burst = 10;
    // Takes the matches a tick let go, to free them on another thread (freeing one takes tens of
    // microseconds, a tick's some milliseconds, while every message waits); empty: the tick frees them.
    std::function<void(std::vector<std::unique_ptr<MatchHost>>&& matches)> dispose;
};

class LobbyState;
class MatchHost;

// Every match the server holds, and the seam between the connections and those matches: the
// transport hands it whole text messages and connection events and sends what it returns. It
// owns no socket and no thread; one thread calls it. A move is written to the match's record at
// once, but the messages that announce it (and any later message to the same connections) are
// held until a sync covers it: the transport takes a batch (take_sync_batch), runs it on a thread
// of its own, and hands the result to synced(), which returns the held messages in order. A
// refusal or an error that changes no match goes out at once. The seats the server's computer
// plays decide elsewhere: each time one is to move, the lobby queues a request holding copies of
// what that seat knows; the transport takes them (take_computer_requests), works them out on
// threads of its own, and hands each move back to computer_moved() on the lobby's thread, where
// it is applied as a person's move is.
class Lobby {
  public:
    explicit Lobby(LobbyOptions options);
    ~Lobby();
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    // A connection opened from the client address `address` (for IPv6 its /64 network): its
    // failed joins and resumes count against that address. A connection never named here is
    // not limited so (the lobby's own tests).
    // `reserved`, when not empty, is the fresh code the transport told the client in its
    // upgrade answer: the connection's create uses it, if no match holds it.
    void connected(ConnectionId from, std::string address, std::string reserved = {});
    // A whole text message arrived on a connection (already size-checked by the transport).
    std::vector<Outgoing> receive(ConnectionId from, std::string_view text,
                                  std::chrono::steady_clock::time_point now);
    // The connection is gone (closed, timed out, errored).
    std::vector<Outgoing> disconnected(ConnectionId from, std::chrono::steady_clock::time_point now);
    // A message of the transport's own for a connection (its rate error and close, say): returned
    // now, or held behind the messages still held for that connection, so that it never
    // overtakes the answer to a move or a join.
    std::vector<Outgoing> after_held(Outgoing message);
    // Called a few times a second: grace periods run out, and finished or abandoned matches are
    // let go (at most MATCHES_LET_GO_PER_TICK a call).
    std::vector<Outgoing> tick(std::chrono::steady_clock::time_point now);
    static constexpr std::size_t MATCHES_LET_GO_PER_TICK = 32;
    // Rebuilds every unfinished match of the store (after a restart); returns a log line per
    // match (and one per record it could not read). Call once, before the first receive().
    std::vector<std::string> restore(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // True when records were written, or messages held, since the last batch was taken.
    bool sync_pending() const;
    // The writes since the last batch; the next writes go to the next one. Its number is the
    // count of batches taken so far.
    std::shared_ptr<const MatchStore::Batch> take_sync_batch(std::uint64_t& number);
    // Batch `number` ran: when `durable`, the messages held for it and every earlier batch, in
    // order; else nothing (those messages are dropped: the server must stop, since what the
    // clients were not told is in memory but may not be on the disk).
    // With a shared store, `fenced` names the matches whose writes the batch did not commit
    // (another server owns them): their held messages are dropped and they are let go (their
    // connections are told "moved" and closed with 1012). A shared store's batch that failed
    // lets every match go instead of stopping the server (their state in memory may be ahead
    // of the store; a client that comes back claims the match again from what was committed).
    std::vector<Outgoing> synced(std::uint64_t number, bool durable,
                                 const std::vector<std::string>& fenced = {});
    // The messages held for batch `number`, just taken, for the caller to send itself as soon as
    // that batch is durable (and to drop if it is not); synced() then leaves them out. Until
    // synced(number), every later message to their connections stays held, so none overtakes them.
    // `matches`, when given, gets beside each message the code of the match its connection was
    // seated in when the message was made (empty: none), for the caller to drop the messages of
    // a match the batch turns out fenced.
    std::vector<Outgoing> take_held(std::uint64_t number, std::vector<std::string>* matches = nullptr);
    // Batch `number` wrote its changes to the match files (after synced()): those files may be
    // read back once no later batch holds a write to them. `written` false: some change could
    // not be written and waits in the store (the journal holds it) for a later batch or a retry;
    // said on the log, without a line per batch.
    void files_written(std::uint64_t number, bool written = true,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // True when changes wait to be written to the match files; a batch that only tries them
    // again, to be run where the batches run, and its result.
    bool files_behind() const;
    std::shared_ptr<const MatchStore::Batch> take_files_retry();
    void files_retried(bool written, std::chrono::steady_clock::time_point now);
    // The decisions asked of computer seats since the last call, oldest first.
    std::vector<ComputerRequest> take_computer_requests();
    // The move worked out for request `id` of match `code`: applied once its pause is over (now,
    // or at a later tick), unless the match has moved on; what it announces, as for receive().
    std::vector<Outgoing> computer_moved(const std::string& code, std::uint64_t id, const Move& move,
                                         std::chrono::steady_clock::time_point now);
    // The claims and releases asked of a shared store since the last call, oldest first.
    std::vector<StoreRequest> take_store_requests();
    // The result of claim `id`: the match is rebuilt from its texts when this server owns it,
    // then the connections that waited for it are served, their held-back messages in order.
    std::vector<Outgoing> claimed(std::uint64_t id, MatchStore::Claim claim,
                                  std::chrono::steady_clock::time_point now);
    // Release `id` ran (`done` false: the store could not be told; the match stays claimable
    // once this server's lease ends).
    void released(std::uint64_t id, bool done);
    // Draining (a shared store): seat requests are refused with "server_closing", and each match,
    // once between two moves (nothing held for it, nothing unwritten), is released, its
    // connections told "server_closing" and closed. Called again at every tick.
    std::vector<Outgoing> drain(std::chrono::steady_clock::time_point now);
    // True once draining and every match is let go and released.
    bool drained() const;
    // False while a shared store's lease is not valid (nothing is announced, seats are refused).
    bool serving() const;
    // Matches against the server's computer held now.
    std::size_t computer_match_count() const;
    // Tells every connected client the server is closing (error "server_closing", then close).
    std::vector<Outgoing> shutdown();
    // Log lines for standard error, one per event, oldest first; codes and tokens shortened.
    std::vector<std::string> take_log();

    // Matches held now, finished matches that a player may still resume from their files, and
    // connections seated in a match.
    std::size_t match_count() const;
    std::size_t archived_count() const;
    std::size_t seated_connections() const;
    // The match with this code, or null: for inspection (tests, operators); never for changes.
    const MatchHost* find(const std::string& code) const;
    // The store the matches are kept in, or null; claims and releases run on it off this thread.
    MatchStore* store() const;

  private:
    std::unique_ptr<LobbyState> state_;
};
