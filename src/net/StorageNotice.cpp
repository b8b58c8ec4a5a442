/*
 * Turns a stream of refused and successful writes into a few log lines. The first refusal opens a
 * run and queues its line at once, later ones add to two counters, and a success is just noted
 * with its time. The timing is done in lines() against the clock passed in, so count lines and the
 * end of a run come due through calls to it.
 */
#include "net/StorageNotice.h"

#include <utility>

namespace {
std::string seconds(StorageNotice::Clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}
}  // namespace

StorageNotice::StorageNotice(std::string what, std::string meanwhile, std::chrono::seconds interval,
                             std::chrono::seconds settle)
    : what_(std::move(what)), meanwhile_(std::move(meanwhile)), interval_(interval), settle_(settle) {}

void StorageNotice::refused(std::uint64_t count, const std::string& reason, Clock::time_point now) {
    if (count == 0) return;
    last_refusal_ = now;
    // A refusal cancels the noted success, so settling starts anew at the next one.
    success_after_refusal_.reset();
    if (!failing_) {
        failing_ = true;
        run_start_ = now;
        window_start_ = now;
        total_ = count;
        counted_ = count - 1;  // the first is told by this line
        due_.push_back("storage: " + what_ + " refused (" + reason + "); " + meanwhile_);
        return;
    }
    counted_ += count;
    total_ += count;
}

void StorageNotice::succeeded(Clock::time_point now) {
    // The first success is kept; later ones must not push the settling forward.
    if (failing_ && !success_after_refusal_) success_after_refusal_ = now;
}

std::vector<std::string> StorageNotice::lines(Clock::time_point now) {
    if (failing_ && counted_ > 0 && now - window_start_ >= interval_) {
        due_.push_back("storage: " + std::to_string(counted_) + " " + what_ + " refused in the last " +
                       seconds(now - window_start_));
        counted_ = 0;
        window_start_ = now;
    }
    if (failing_ && success_after_refusal_ && now - *success_after_refusal_ >= settle_) {
        due_.push_back("storage: " + what_ + " succeed again (" + std::to_string(total_) + " refused over " +
                       seconds(last_refusal_ - run_start_) + ")");
        failing_ = false;
        success_after_refusal_.reset();
        counted_ = 0;
        total_ = 0;
    }
    return std::exchange(due_, {});
}
