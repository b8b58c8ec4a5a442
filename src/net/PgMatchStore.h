#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/MatchStore.h"

class PgCommitter;
class PgConnection;
class PgConnectionPool;
class PgHeartbeat;
class PgIncarnation;
struct PgWrites;

// The matches in a PostgreSQL database that several servers share (libpq). Each server process
// is an incarnation with a lease in kestrava_servers that a thread of the store renews; each
// match has one owner at a time under an epoch that a claim raises, and a batch commits (one
// transaction) only the writes of matches this incarnation still owns, so a server that lost a
// match cannot write to it. Appends only gather in memory on the lobby's thread; the batch takes
// them and commits on the transport's thread; reads and claims go on connections of their own.
// The tables are described in PgSchema.
class PgMatchStore final : public MatchStore {
  public:
    struct Options {
        // How long the database keeps this server's lease after a renewal, and how often the
        // store renews it. The server trusts it a fifth of the lease less than the database does.
        std::chrono::milliseconds lease{5000};
        std::chrono::milliseconds renew{1000};
        // Bounds an attempt to connect, and a statement (a commit, a claim, a read).
        std::chrono::milliseconds connect_timeout{3000};
        std::chrono::milliseconds operation_timeout{5000};
    };

    // Connects to `uri` (a libpq URI, postgresql://…), creates or checks the schema and
    // registers a fresh incarnation "<server_name>-<8 hex digits>" with a lease; null with a
    // one-line `error` when the database cannot be reached, refuses, or holds a newer schema.
    static std::unique_ptr<PgMatchStore> open(const std::string& uri, const std::string& server_name,
                                              const Options& options, std::string& error);
    ~PgMatchStore() override;
    PgMatchStore(const PgMatchStore&) = delete;
    PgMatchStore& operator=(const PgMatchStore&) = delete;

    // --- Writes, on the lobby's thread (no I/O: they wait in memory for the next batch).
    // Refused (false, counted) when `text` holds a NUL byte or is not UTF-8, or while the
    // lease is not valid.
    bool append(const std::string& name, std::string_view text) override;
    void remove(const std::string& name) override;
    bool settled(const std::string& name) const override;
    std::uint64_t writes() const override { return writes_; }
    bool dirty() const override { return !pending_rows_.empty() || !pending_removals_.empty(); }
    std::shared_ptr<const Batch> take() override;
    void completed(std::uint64_t number) override;
    std::uint64_t refusals() const override { return refusals_; }
    std::string refusal_reason() const override { return refusal_reason_; }

    // --- Reading back, on the lobby's thread, on a connection of its own.
    // Nothing to do: open() created or checked the schema and registered.
    std::vector<std::string> recover() override { return {}; }
    // None: a shared store's matches are claimed when a client asks for one.
    std::vector<std::string> codes_to_restore() override { return {}; }
    std::vector<std::string> names_of(const std::string& code) override;
    bool read(const std::string& name, std::string& text, std::string& reason) override;

    // --- Ownership (thread-safe; claim and release block: worker threads only).
    bool shared() const override { return true; }
    Claim claim(const std::string& code, bool force) override;
    bool release(const std::string& code, std::string* why = nullptr) override;
    std::vector<std::string> take_lost() override;
    bool lease_valid(std::chrono::steady_clock::time_point now) const override;
    std::string owner_name() const override;
    // Why the lease was last lost (or why it is not valid now); empty while it never was.
    std::string lease_problem() const;

    // The code of the match a name belongs to ("ABCD2345" of "ABCD2345-1.rec" and of "ABCD2345.seats").
    static std::string code_of(const std::string& name);

  private:
    class CommitBatch;
    // Only open() makes a store.
    struct Token {
        explicit Token() = default;
    };

  public:
    PgMatchStore(Token, const std::string& uri, const Options& options,
                 std::shared_ptr<PgIncarnation> incarnation);

  private:
    Options options_;
    std::shared_ptr<PgIncarnation> incarnation_;
    std::shared_ptr<PgCommitter> committer_;
    mutable std::mutex reader_mutex_;
    std::unique_ptr<PgConnection> reader_;
    std::unique_ptr<PgConnectionPool> pool_;
    std::unique_ptr<PgHeartbeat> heartbeat_;

    // The lobby's side: writes waiting for the next batch (a row per name: appends joined), the
    // names removed, and for each name the latest batch that holds a write to it.
    std::vector<std::pair<std::string, std::string>> pending_rows_;
    std::unordered_map<std::string, std::size_t> pending_index_;
    std::vector<std::string> pending_removals_;
    std::unordered_map<std::string, std::uint64_t> unsettled_;
    std::deque<std::pair<std::uint64_t, std::vector<std::string>>> taken_names_;
    std::uint64_t taken_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t refusals_ = 0;
    std::string refusal_reason_;
};
