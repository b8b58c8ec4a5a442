#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/pg/PgConnection.h"

// Connections for the workers' claims and releases: each call borrows one (an idle one, or a new
// one) and gives it back when done, so that claims on several threads run side by side. At most
// `keep` idle connections are kept open. Thread-safe.
class PgConnectionPool {
  public:
    PgConnectionPool(std::string uri, std::chrono::milliseconds connect_timeout, std::size_t keep);

    // A connection borrowed from the pool, given back by its destructor (unless it was closed).
    class Loan {
      public:
        Loan(PgConnectionPool& pool, std::unique_ptr<PgConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }

      private:
        PgConnectionPool* pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    Loan borrow();

  private:
    void give_back(std::unique_ptr<PgConnection> connection);

    std::string uri_;
    std::chrono::milliseconds connect_timeout_;
    std::size_t keep_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};
