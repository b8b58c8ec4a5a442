/*
 * Drives a RemoteTable's opening one non-blocking step per poll, where a null table_ marks an
 * attempt that is over and error_ holds its result.
 */
#include "game/PendingNetworkMatch.h"

#include <utility>

PendingNetworkMatch::PendingNetworkMatch(std::unique_ptr<RemoteTable> table, std::string error,
                                         std::chrono::milliseconds timeout, Seated seated)
    : table_(std::move(table)),
      error_(std::move(error)),
      deadline_(RemoteTable::Clock::now() + timeout),
      seated_(std::move(seated)) {
    if (table_ && error_.empty()) error_ = table_->begin_open();
    if (!error_.empty()) table_.reset();
}

std::optional<std::string> PendingNetworkMatch::poll() {
    if (!table_) return error_;
    std::string error;
    switch (table_->step_open(std::chrono::milliseconds(0), error)) {
        case RemoteTable::Opening::Seated:
            // The move leaves table_ null and error_ empty, so a later poll reports success again
            // without a second call of seated_.
            seated_(std::move(table_));
            return std::string();
        case RemoteTable::Opening::Failed:
            error_ = error;
            table_.reset();
            return error_;
        case RemoteTable::Opening::Connecting:
            break;
    }
    // Checked after the step, so a seat that arrives at the last moment still counts.
    if (RemoteTable::Clock::now() < deadline_) return std::nullopt;
    error_ = table_->no_answer();
    table_.reset();
    return error_;
}
