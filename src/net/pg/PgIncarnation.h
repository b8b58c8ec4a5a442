#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// This server's standing in the shared store, shared by the lobby's, the commit's, the
// workers' and the heartbeat's threads: the incarnation it registered, the moment until which
// its lease surely holds (on the local steady clock, a margin inside the lease the database
// keeps), and the matches it holds under which epoch. An incarnation that ended (its lease ran
// out, the database said it is gone, a commit failed) never lives again: a new one is begun,
// with a new name and no matches. Each incarnation has a generation number, so that a thread
// that started work under one cannot change what belongs to the next.
class PgIncarnation {
  public:
    using Clock = std::chrono::steady_clock;

    // The incarnation as a thread saw it.
    struct Current {
        std::string name;
        std::uint64_t generation = 0;
        Clock::time_point until{};
    };

    // The live incarnation (begun, not ended, its lease sure at `now`), or nothing.
    std::optional<Current> current(Clock::time_point now) const;
    bool valid(Clock::time_point now) const { return current(now).has_value(); }
    // The name of the latest incarnation (live or not); empty before the first.
    std::string name() const;
    // True when the latest incarnation ended (or none began), and since when and why.
    bool ended() const;
    Clock::time_point ended_at() const;
    std::string why() const;

    // A fresh incarnation `name`, its lease sure until `until`: every match forgotten.
    std::uint64_t begin(std::string name, Clock::time_point until);
    // The lease of `generation` was renewed: sure until `until` (unless it ended meanwhile).
    void renewed(std::uint64_t generation, Clock::time_point until);
    // Ends `generation` if it is still the latest: true when this call ended it.
    bool end(std::uint64_t generation, std::string why, Clock::time_point now);
    // Ends the live incarnation if its lease is no longer sure at `now`: true when it did.
    bool lapse(Clock::time_point now, const std::string& why);

    // How a match is held: under which epoch, and the highest seq each of its names has in the
    // database (the next row of a name is numbered after it).
    struct Holding {
        std::int64_t epoch = 0;
        std::map<std::string, std::int64_t> tops;
    };
    // How `generation` holds each of `codes` (nothing for one it does not hold).
    std::vector<std::optional<Holding>> holdings(std::uint64_t generation,
                                                 const std::vector<std::string>& codes) const;
    // `generation` holds `code` so now; false when that generation is over.
    bool hold(std::uint64_t generation, const std::string& code, Holding holding);
    // A commit wrote rows to `code`: its names' highest seqs are `tops` now (if still held).
    void advance(std::uint64_t generation, const std::string& code,
                 const std::map<std::string, std::int64_t>& tops);
    // `code` is no longer held (released, fenced).
    void drop(std::uint64_t generation, const std::string& code);
    // Every code `generation` holds.
    std::vector<std::string> held(std::uint64_t generation) const;
    // Another server took `code` from the incarnation named `owner`, raising its epoch to
    // `epoch`: when held under an older epoch it is no longer held, and take_lost() reports it.
    // A code not held yet (the claim that took it committed, but has not said so here) is kept
    // in mind, so that a hold() under an older epoch is reported lost at once.
    void lost(const std::string& owner, const std::string& code, std::int64_t epoch);
    void lost_by(std::uint64_t generation, const std::string& code);
    std::vector<std::string> take_lost();

  private:
    mutable std::mutex mutex_;
    std::string name_;
    std::uint64_t generation_ = 0;
    bool ended_ = true;
    Clock::time_point until_{};
    Clock::time_point ended_at_{};
    std::string why_ = "not registered";
    std::map<std::string, Holding> held_;
    std::vector<std::string> lost_;
    // Codes taken from this incarnation before it held them, with the epoch they were taken at.
    std::map<std::string, std::int64_t> taken_early_;
};
