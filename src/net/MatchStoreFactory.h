#pragma once

#include <memory>
#include <string>

#include "net/MatchStore.h"

// Opens the store several servers share, named by a PostgreSQL URI, for the server `server_name`
// (its incarnation gets a suffix of the store's). The one place that knows which class keeps a
// shared store, so that the server's main needs no database header.
struct MatchStoreFactory {
    // The store, or null with a one-line `error` (the database cannot be reached, say).
    static std::shared_ptr<MatchStore> open_shared(const std::string& uri, const std::string& server_name,
                                                   std::string& error);
    // Whether `uri` names a PostgreSQL database (postgresql:// or postgres://, with more after it).
    static bool is_store_uri(const std::string& uri);
};
