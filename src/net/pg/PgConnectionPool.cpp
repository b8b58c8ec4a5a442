/*
 * Lends out the most recently returned idle connection, or a new one when none is idle, and takes
 * it back through the loan's destructor. A loan points at its pool, so the pool must outlive it.
 */
#include "net/pg/PgConnectionPool.h"

PgConnectionPool::PgConnectionPool(std::string uri, std::chrono::milliseconds connect_timeout,
                                   std::size_t keep)
    : uri_(std::move(uri)), connect_timeout_(connect_timeout), keep_(keep) {}

PgConnectionPool::Loan::~Loan() {
    if (connection_ && connection_->connected()) pool_->give_back(std::move(connection_));
}

PgConnectionPool::Loan PgConnectionPool::borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            return Loan(*this, std::move(connection));
        }
    }
    // Made outside the lock and connected only by ensure().
    return Loan(*this, std::make_unique<PgConnection>(uri_, connect_timeout_));
}

void PgConnectionPool::give_back(std::unique_ptr<PgConnection> connection) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < keep_) idle_.push_back(std::move(connection));
}
