#pragma once

#include <memory>

#include "net/MatchStore.h"

// Commits a batch and writes it to the match files, as the transport's threads do one after the
// other: true when both succeeded.
inline bool run(const std::shared_ptr<const MatchStore::Batch>& batch) {
    return batch->commit() && batch->write_files();
}
