#include "net/MatchStoreFactory.h"

#if __has_include("net/PgMatchStore.h")
#include "net/PgMatchStore.h"
#define KESTRAVA_HAS_PG_STORE 1
#endif

bool MatchStoreFactory::available() {
#ifdef KESTRAVA_HAS_PG_STORE
    return true;
#else
    return false;
#endif
}

std::shared_ptr<MatchStore> MatchStoreFactory::open_shared(const std::string& uri,
                                                           const std::string& server_name,
                                                           std::string& error) {
#ifdef KESTRAVA_HAS_PG_STORE
    std::unique_ptr<PgMatchStore> store =
        PgMatchStore::open(uri, server_name, PgMatchStore::Options{}, error);
    return std::shared_ptr<MatchStore>(std::move(store));
#else
    (void)uri;
    (void)server_name;
    error = "this build of kestrava-server has no PostgreSQL store";
    return nullptr;
#endif
}

bool MatchStoreFactory::is_store_uri(const std::string& uri) {
    for (const std::string prefix : {"postgresql://", "postgres://"}) {
        if (uri.size() > prefix.size() && uri.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}
