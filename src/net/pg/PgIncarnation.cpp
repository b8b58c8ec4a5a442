/*
 * Keeps the state of the latest incarnation in memory, behind one mutex that each method holds
 * while it runs. A thread gets a generation from current() and hands it back with its later calls;
 * once a newer incarnation has begun, those calls change nothing. Matches enter through hold() and
 * leave through drop(), lost() or lost_by(), the last two queueing the code until take_lost()
 * collects it. Ending an incarnation empties all of this.
 */
#include "net/pg/PgIncarnation.h"

#include <algorithm>

// Goes by the time as well as the flag: from `until_` on it returns nothing, even before lapse()
// has marked the end.
std::optional<PgIncarnation::Current> PgIncarnation::current(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (ended_ || now >= until_) return std::nullopt;
    return Current{name_, generation_, until_};
}

std::string PgIncarnation::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

bool PgIncarnation::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

PgIncarnation::Clock::time_point PgIncarnation::ended_at() const {
    std::lock_guard lock(mutex_);
    return ended_at_;
}

std::string PgIncarnation::why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

// Raising the generation is what shuts out work begun under the one before. The first incarnation
// gets 1.
std::uint64_t PgIncarnation::begin(std::string name, Clock::time_point until) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    ++generation_;
    ended_ = false;
    until_ = until;
    held_.clear();
    lost_.clear();
    taken_early_.clear();
    return generation_;
}

void PgIncarnation::renewed(std::uint64_t generation, Clock::time_point until) {
    std::lock_guard lock(mutex_);
    // The end only moves later, so an answer that arrives late cannot shorten the lease.
    if (generation == generation_ && !ended_ && until > until_) until_ = until;
}

// The first call to end it wins: a second returns false and leaves the time and the reason as they
// were.
bool PgIncarnation::end(std::uint64_t generation, std::string why, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || ended_) return false;
    ended_ = true;
    ended_at_ = now;
    why_ = std::move(why);
    held_.clear();
    lost_.clear();
    taken_early_.clear();
    return true;
}

bool PgIncarnation::lapse(Clock::time_point now, const std::string& why) {
    std::lock_guard lock(mutex_);
    if (ended_ || now < until_) return false;
    ended_ = true;
    ended_at_ = now;
    why_ = why;
    held_.clear();
    lost_.clear();
    taken_early_.clear();
    return true;
}

std::vector<std::optional<PgIncarnation::Holding>> PgIncarnation::holdings(
    std::uint64_t generation, const std::vector<std::string>& codes) const {
    std::lock_guard lock(mutex_);
    std::vector<std::optional<Holding>> found(codes.size());
    // `ended_` needs no check: ending empties `held_`, and hold() adds nothing after that.
    if (generation != generation_) return found;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto it = held_.find(codes[i]);
        if (it != held_.end()) found[i] = it->second;
    }
    return found;
}

bool PgIncarnation::hold(std::uint64_t generation, const std::string& code, Holding holding) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || ended_) return false;
    if (const auto early = taken_early_.find(code); early != taken_early_.end()) {
        // A takeover at epoch 8 beats a claim at 7; against a claim at 8 or later the note is out
        // of date. Either way it is used up.
        const bool taken = early->second > holding.epoch;
        taken_early_.erase(early);
        if (taken) {
            // Taken over while its claim was finishing here: lost already.
            held_.erase(code);
            lost_.push_back(code);
            // True all the same, as the generation is live: the loss is told by take_lost().
            return true;
        }
    }
    // Under the same epoch the higher number stays: 15 known here and 12 read by the claim leave
    // 15.
    const auto it = held_.find(code);
    if (it != held_.end() && it->second.epoch == holding.epoch) {
        // Held already (a claim of its own match): a commit may have numbered rows since the
        // claim read them, and a seq is never given twice.
        for (const auto& [name, top] : holding.tops)
            it->second.tops[name] = std::max(it->second.tops[name], top);
        return true;
    }
    // Not held yet, or held under another epoch: the new claim's numbers replace the old ones
    // whole.
    held_[code] = std::move(holding);
    return true;
}

void PgIncarnation::advance(std::uint64_t generation, const std::string& code,
                            const std::map<std::string, std::int64_t>& tops) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || ended_) return;
    const auto it = held_.find(code);
    // A code dropped or lost since the commit must not be made held again by writing to it. Names
    // missing from `tops` keep their number.
    if (it == held_.end()) return;
    for (const auto& [name, top] : tops) it->second.tops[name] = top;
}

void PgIncarnation::drop(std::uint64_t generation, const std::string& code) {
    std::lock_guard lock(mutex_);
    if (generation == generation_) held_.erase(code);
}

std::vector<std::string> PgIncarnation::held(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> codes;
    if (generation != generation_ || ended_) return codes;
    codes.reserve(held_.size());
    for (const auto& [code, holding] : held_) codes.push_back(code);
    return codes;
}

void PgIncarnation::lost(const std::string& owner, const std::string& code, std::int64_t epoch) {
    std::lock_guard lock(mutex_);
    if (ended_ || owner != name_) return;
    const auto it = held_.find(code);
    if (it == held_.end()) {
        // Named as this incarnation's, so claimed here: held soon, or dropped already (a fence,
        // a release). At most one entry a code, forgotten with the incarnation.
        std::int64_t& latest = taken_early_[code];
        latest = std::max(latest, epoch);
        return;
    }
    // Held under 6, a takeover at 6 or below is older news than this claim; one at 7 ends it.
    if (it->second.epoch >= epoch) return;
    held_.erase(it);
    lost_.push_back(code);
}

void PgIncarnation::lost_by(std::uint64_t generation, const std::string& code) {
    std::lock_guard lock(mutex_);
    if (ended_ || generation != generation_) return;
    // Queued only if it was still held, so a loss already reported by a notification is not
    // reported twice.
    if (held_.erase(code)) lost_.push_back(code);
}

std::vector<std::string> PgIncarnation::take_lost() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lost_);
    return taken;
}
