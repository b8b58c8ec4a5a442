#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/RemoteTable.h"
#include "screens/NetworkAttempt.h"

// A table on a server being opened without blocking the frame loop: each poll looks at what the
// server sent so far; once seated the table goes to `seated`, and an attempt that outlasts its
// time says that the server did not answer.
class PendingNetworkMatch : public NetworkAttempt {
  public:
    using Seated = std::function<void(std::unique_ptr<RemoteTable>)>;

    // `table` is null when it could not be made: `error` then says why, and the first poll says it.
    PendingNetworkMatch(std::unique_ptr<RemoteTable> table, std::string error,
                        std::chrono::milliseconds timeout, Seated seated);

    std::optional<std::string> poll() override;

  private:
    std::unique_ptr<RemoteTable> table_;
    std::string error_;
    RemoteTable::Clock::time_point deadline_;
    Seated seated_;
};
