#pragma once

// The throwaway PostgreSQL cluster the store's tests run against: started once for the test
// program by scripts/pg-temp.sh in a fresh temporary directory, stopped and removed at its end.
#include <string>

namespace pg_test {

class PgCluster {
  public:
    // Whether PostgreSQL's server programs are installed where Debian puts them.
    static bool installed();
    // Starts the cluster; false with `error` when the script failed.
    bool start(std::string& error);
    void stop_and_remove();
    // The script's own commands on this cluster ("stop", "start", "restart"): true when it
    // succeeded.
    bool run(const std::string& command);
    const std::string& uri() const { return uri_; }
    // The URI of another database of the same cluster.
    std::string uri_of(const std::string& database) const;

  private:
    std::string directory_;
    std::string uri_;
};

// The cluster of this test program.
PgCluster& cluster();

}  // namespace pg_test
