/*
 * Ties the shared store's interface to its PostgreSQL class and recognises a database URI by its
 * prefix.
 */
#include "net/MatchStoreFactory.h"

#include "net/PgMatchStore.h"

std::shared_ptr<MatchStore> MatchStoreFactory::open_shared(const std::string& uri,
                                                           const std::string& server_name,
                                                           std::string& error) {
    return std::shared_ptr<MatchStore>(PgMatchStore::open(uri, server_name, PgMatchStore::Options{}, error));
}

bool MatchStoreFactory::is_store_uri(const std::string& uri) {
    for (const std::string prefix : {"postgresql://", "postgres://"}) {
        if (uri.size() > prefix.size() && uri.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}
