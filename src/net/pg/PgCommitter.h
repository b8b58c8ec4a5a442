#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/pg/PgConnection.h"
#include "net/pg/PgIncarnation.h"
#include "net/pg/PgWrites.h"

// Commits the batches, one at a time, on a connection of its own: each batch in ONE statement,
// and so one transaction and one round trip, whatever its size. The statement checks that this
// server's lease is still valid in the database, creates the rows of new matches (owner this
// incarnation, epoch 1), locks the rows of the held ones where their owner and epoch are still
// this incarnation's (a match another server claimed is not locked: fenced), and inserts the
// texts and removes the names only of the matches it locked or created. A commit that fails
// ends the incarnation: what the lobby holds in memory may then be ahead of the database, so
// it must let every match go (its lease turns invalid) and a fresh incarnation begins.
class PgCommitter {
  public:
    using Clock = PgConnection::Clock;

    PgCommitter(std::string uri, std::chrono::milliseconds connect_timeout, std::chrono::milliseconds timeout,
                std::shared_ptr<PgIncarnation> incarnation);

    // Commits `writes`: true when they are durable except for the matches listed in `fenced`
    // (held by another server now: nothing of theirs was written); false with a one-line `why`.
    bool commit(const PgWrites& writes, std::vector<std::string>& fenced, std::string& why);

  private:
    std::mutex mutex_;
    PgConnection connection_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<PgIncarnation> incarnation_;
};
