#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where a server keeps its matches. A match is two kinds of text, each written only by appending
// whole lines: its records ("CODE-N.rec", one per game, a header and then a line per move) and its
// seats ("CODE.seats", the token hashes). The lobby appends on its own thread; nothing appended is
// durable until the batch that takes it has committed, and no message that announces it goes out
// before. Two stores: the journal in a data directory (RecordStore, one server) and a PostgreSQL
// database that several servers share (PgMatchStore), where each match has one owner at a time,
// under an epoch that fences a server that lost it.
class MatchStore {
  public:
    // The writes taken together, made durable on a thread of the transport's, one batch at a
    // time, in the order they were taken.
    class Batch {
      public:
        virtual ~Batch() = default;
        // Makes the batch durable (the journal's sync; the database's commit): true when it is.
        // On failure `why`, when given, says what failed.
        virtual bool commit(std::string* why = nullptr) const = 0;
        // After commit(): writes what the journal holds to the match files (a shared store has
        // nothing to do). False when a change still waits for a later batch or a retry.
        virtual bool write_files() const { return true; }
        // After a commit that succeeded: the matches whose writes in this batch were NOT committed
        // because this server no longer owns them (another server took them over). Their moves
        // must not be announced; the lobby lets them go.
        virtual std::vector<std::string> fenced() const { return {}; }
        // The journal's housekeeping after write_files() (see RecordStore); none elsewhere.
        virtual bool retires() const { return false; }
        virtual bool retire() const { return true; }
        virtual bool retirable() const { return true; }
        virtual bool has_writes() const = 0;
    };

    // What a claim found. Owned: this server holds the match now (it already did, or took it
    // over); `files` holds every text of the match by name. Unknown: no such match. Elsewhere:
    // another server that is alive owns it; `files` may hold its seats ("CODE.seats") alone, so
    // that a request can be checked against them before the match is taken over by force. Failed: the store
    // could not be asked (`why`).
    struct Claim {
        enum class Result { Owned, Unknown, Elsewhere, Failed };
        Result result = Result::Failed;
        std::map<std::string, std::string> files;
        std::string why;
    };

    virtual ~MatchStore() = default;

    // --- Writes, on the lobby's thread.
    // Appends `text` (whole lines) to `name`; false, with nothing changed, when it cannot be taken.
    virtual bool append(const std::string& name, std::string_view text) = 0;
    // Removes `name` (a match that never started) when the batch that takes it commits.
    virtual void remove(const std::string& name) = 0;
    // True when no batch still to run holds a write to `name`: only then may it be read back.
    virtual bool settled(const std::string& name) const = 0;
    // Writes made so far (a caller compares two counts), and whether a write waits for a batch.
    virtual std::uint64_t writes() const = 0;
    virtual bool dirty() const = 0;
    // The writes since the previous batch; the next ones go to the next batch.
    virtual std::shared_ptr<const Batch> take() = 0;
    // Batches up to `number` (counted from 1) have run.
    virtual void completed(std::uint64_t number) = 0;
    // Writes refused so far (a full disk, a database that is down), and why the latest was.
    virtual std::uint64_t refusals() const = 0;
    virtual std::string refusal_reason() const = 0;
    // Changes that wait to be written to files, and a batch that only tries them again.
    virtual bool files_behind() const { return false; }
    virtual std::string files_error() const { return {}; }
    virtual std::shared_ptr<const Batch> take_retry() { return nullptr; }

    // --- Reading back, on the lobby's thread.
    // At a start: brings the store up to date (replays journals; creates or checks the database's
    // schema and registers this server) and returns a line per problem. Once, before any write.
    virtual std::vector<std::string> recover() = 0;
    // The matches this server should rebuild at a start (the journal: every match in its
    // directory; a shared store: none, its matches are claimed when a client asks for them).
    virtual std::vector<std::string> codes_to_restore() = 0;
    // The names the store holds of match `code` ("CODE-1.rec", …, "CODE.seats").
    virtual std::vector<std::string> names_of(const std::string& code) = 0;
    // Reads `name` whole; false with `reason` ("文件不存在" when it is not there) when it cannot.
    virtual bool read(const std::string& name, std::string& text, std::string& reason) = 0;
    // Why `name` may lack writes an earlier run acknowledged; empty when it holds all of them.
    virtual std::string untrusted(const std::string& name) const {
        (void)name;
        return {};
    }
    virtual std::map<std::string, std::string> untrusted_files() const { return {}; }

    // --- Ownership: only a shared store has owners; the journal owns every match it holds.
    virtual bool shared() const { return false; }
    // Makes this server the owner of `code` if nobody alive owns it (or `force`: a drain handed
    // it over, or its owner's clients came here), raising its epoch. Blocking: call it on a
    // worker thread, never on the lobby's; thread-safe against the lobby's calls.
    virtual Claim claim(const std::string& code, bool force) {
        (void)code;
        (void)force;
        return Claim{Claim::Result::Unknown, {}, {}};
    }
    // Gives up `code` (a drain, or a match let go): another server may claim it at once.
    // Blocking, as claim().
    virtual bool release(const std::string& code, std::string* why = nullptr) {
        (void)code;
        (void)why;
        return true;
    }
    // Matches this server held that another has claimed since the last call (learnt from the
    // store without waiting for a commit to be fenced); thread-safe.
    virtual std::vector<std::string> take_lost() { return {}; }
    // False once this server cannot be sure it still owns its matches (its lease ran out, or the
    // store cannot be reached): it must announce nothing more and let every match go. Thread-safe.
    // Once false it turns true again only under a new incarnation of this server, after the
    // store was reached again; the old incarnation's matches are then claimable by any server.
    virtual bool lease_valid(std::chrono::steady_clock::time_point now) const {
        (void)now;
        return true;
    }
    // This server's name in the store and its log (a shared store's incarnation); empty otherwise.
    virtual std::string owner_name() const { return {}; }
};
