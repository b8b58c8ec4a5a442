/*
 * Keeps in memory the match texts that several servers share, and enforces on them who may write
 * which match. Appends and removals wait in a server's own queue until take() moves them into a
 * numbered batch; they reach the shared texts when that batch commits, and completed() then marks
 * their names as settled. Claiming and releasing skip the queue and change ownership in the
 * database at once. The queue and the database have separate mutexes, and no method here holds
 * both, so there is no lock order to keep.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/MatchStore.h"
#include "net/RecordStore.h"

namespace net_test {

// The database several servers share, in memory, under the test's control: the texts by name,
// each match's owner and epoch, each server's lease, and the matches each server lost.
struct FakeDatabase {
    std::mutex mutex;
    std::map<std::string, std::string> texts;
    // An empty owner means the match was released: it keeps its epoch and texts, and the next
    // claim takes it without force.
    struct Owner {
        std::string owner;
        std::uint64_t epoch = 0;
    };
    std::map<std::string, Owner> matches;
    // A server whose lease the test ended: others may claim its matches, its commits fail.
    std::set<std::string> expired;
    // Keyed by the server that lost the matches, not by the one that claimed them.
    std::map<std::string, std::vector<std::string>> lost;
    // Commits that fail (the database "down") while set.
    bool down = false;
    // Whether a server hears (take_lost) of a match claimed from it; else only its commits tell.
    bool report_lost = true;
    int claims = 0;

    // Gives an empty string both for an unknown match and for a released one; epoch_of() tells
    // them apart, 0 against at least 1.
    std::string owner_of(const std::string& code) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = matches.find(code);
        return found == matches.end() ? std::string() : found->second.owner;
    }
    std::uint64_t epoch_of(const std::string& code) {
        std::lock_guard<std::mutex> lock(mutex);
        // The count comes first because operator[] would insert a match with no owner, and the
        // first commit for that code would then be fenced instead of creating it.
        return matches.count(code) ? matches[code].epoch : 0;
    }
    std::string text(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.count(name) ? texts[name] : std::string();
    }
    // Ending a lease leaves the server's matches under its name until another server claims them;
    // with the lease back, it can commit again to those nobody took.
    void set_expired(const std::string& server, bool gone) {
        std::lock_guard<std::mutex> lock(mutex);
        if (gone) {
            expired.insert(server);
        } else {
            expired.erase(server);
        }
    }
    void set_down(bool is_down) {
        std::lock_guard<std::mutex> lock(mutex);
        down = is_down;
    }
};

// One server's view of the FakeDatabase, as a MatchStore with owners, epochs and a lease: the
// rules of the shared store, none of its engine.
class FakeSharedStore : public MatchStore {
  public:
    FakeSharedStore(std::shared_ptr<FakeDatabase> database, std::string name)
        : database_(std::move(database)), name_(std::move(name)) {}

    class Batch : public MatchStore::Batch {
      public:
        // One lock covers the lease check and all the writes, so no claim can slip in between. A
        // dead lease or a database that is down refuses the whole batch; a match owned by someone
        // else loses just its own writes, and the commit still returns true, so callers must look
        // at fenced() as well.
        bool commit(std::string* why) const override {
            std::lock_guard<std::mutex> lock(database->mutex);
            if (database->down || database->expired.count(owner)) {
                if (why) *why = database->down ? "database down" : "lease gone";
                return false;
            }
            fenced_.clear();
            for (const auto& [name, text, removal] : writes) {
                const std::string code = RecordStore::code_of_file(name);
                auto found = database->matches.find(code);
                // The first write for an unknown code creates the match, owned by the batch's
                // server at epoch 1.
                if (found == database->matches.end())
                    found = database->matches.emplace(code, FakeDatabase::Owner{owner, 1}).first;
                if (found->second.owner != owner) {
                    // A match with several refused writes is listed once.
                    if (std::find(fenced_.begin(), fenced_.end(), code) == fenced_.end())
                        fenced_.push_back(code);
                    continue;
                }
                if (removal) {
                    database->texts.erase(name);
                } else {
                    database->texts[name] += text;
                }
            }
            return true;
        }
        std::vector<std::string> fenced() const override { return fenced_; }
        bool has_writes() const override { return !writes.empty(); }

        std::shared_ptr<FakeDatabase> database;
        std::string owner;
        std::vector<std::tuple<std::string, std::string, bool>> writes;

      private:
        // Mutable because commit() is const and batches are handed out as pointers to const.
        mutable std::vector<std::string> fenced_;
    };

    bool append(const std::string& name, std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.emplace_back(name, std::string(text), false);
        // The write will leave in the next batch, numbered taken_ + 1. With two batches taken it
        // gets number 3, and the name counts as unsettled until completed(3).
        latest_[name] = taken_ + 1;
        ++writes_;
        return true;
    }
    void remove(const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.emplace_back(name, std::string(), true);
        latest_[name] = taken_ + 1;
    }
    // A name this server never wrote counts as settled.
    bool settled(const std::string& name) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = latest_.find(name);
        return found == latest_.end() || found->second <= completed_;
    }
    std::uint64_t writes() const override { return writes_; }
    bool dirty() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return !pending_.empty();
    }
    // An empty queue still gives a batch and uses up a number, so the numbers passed to
    // completed() must count those batches too.
    std::shared_ptr<const MatchStore::Batch> take() override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto batch = std::make_shared<Batch>();
        batch->database = database_;
        batch->owner = name_;
        batch->writes = std::exchange(pending_, {});
        ++taken_;
        return batch;
    }
    void completed(std::uint64_t number) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The maximum keeps a lower number that arrives late from making settled names unsettled
        // again.
        completed_ = std::max(completed_, number);
    }
    std::uint64_t refusals() const override { return 0; }
    std::string refusal_reason() const override { return {}; }
    std::vector<std::string> recover() override { return {}; }
    std::vector<std::string> codes_to_restore() override { return {}; }
    std::vector<std::string> names_of(const std::string& code) override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        std::vector<std::string> names;
        for (const auto& [name, text] : database_->texts) {
            if (RecordStore::code_of_file(name) == code) names.push_back(name);
        }
        return names;
    }
    bool read(const std::string& name, std::string& text, std::string& reason) override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        const auto found = database_->texts.find(name);
        if (found == database_->texts.end()) {
            reason = "文件不存在";
            return false;
        }
        text = found->second;
        return true;
    }
    bool shared() const override { return true; }
    // A claim by the present owner returns the files and leaves the epoch alone. If A creates a
    // match at epoch 1 and B claims it by force, the epoch becomes 2; B claiming again keeps 2.
    Claim claim(const std::string& code, bool force) override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        ++database_->claims;
        const auto found = database_->matches.find(code);
        if (found == database_->matches.end()) return Claim{Claim::Result::Unknown, {}, {}};
        FakeDatabase::Owner& owner = found->second;
        if (owner.owner != name_) {
            const bool alive = !owner.owner.empty() && !database_->expired.count(owner.owner);
            if (alive && !force) {
                // As the database does: the seats alone, for the request to be checked against.
                Claim elsewhere{Claim::Result::Elsewhere, {}, {}};
                if (const auto seats = database_->texts.find(code + ".seats");
                    seats != database_->texts.end())
                    elsewhere.files[seats->first] = seats->second;
                return elsewhere;
            }
            // Must run before the owner is overwritten, since the loss is filed under the old
            // name. A released match has no one to tell.
            if (!owner.owner.empty() && database_->report_lost) database_->lost[owner.owner].push_back(code);
            owner.owner = name_;
            ++owner.epoch;
        }
        Claim claim{Claim::Result::Owned, {}, {}};
        for (const auto& [name, text] : database_->texts) {
            if (RecordStore::code_of_file(name) == code) claim.files[name] = text;
        }
        return claim;
    }
    // Succeeds and is counted even when this server does not own the match; the owner is cleared
    // just for its own.
    bool release(const std::string& code, std::string*) override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        auto found = database_->matches.find(code);
        if (found != database_->matches.end() && found->second.owner == name_) found->second.owner.clear();
        ++released_;
        return true;
    }
    std::vector<std::string> take_lost() override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        // The exchange empties the list, so each loss is reported once.
        return std::exchange(database_->lost[name_], {});
    }
    // The time passed in is ignored: a lease ends when the test says so, not by the clock.
    bool lease_valid(std::chrono::steady_clock::time_point) const override {
        std::lock_guard<std::mutex> lock(database_->mutex);
        return !database_->expired.count(name_);
    }
    std::string owner_name() const override { return name_; }
    // A new incarnation of this server (as after a lease that ended), under another name.
    void rename(std::string name) { name_ = std::move(name); }
    int released() const { return released_; }

  private:
    std::shared_ptr<FakeDatabase> database_;
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<std::tuple<std::string, std::string, bool>> pending_;
    std::map<std::string, std::uint64_t> latest_;
    std::uint64_t taken_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t writes_ = 0;
    std::atomic<int> released_{0};
};
}  // namespace net_test
