#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

// The rows a statement returned, as text, owned: the libpq result is cleared with this object.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result) {}

    bool valid() const { return result_ != nullptr; }
    ExecStatusType status() const { return result_ ? PQresultStatus(result_.get()) : PGRES_FATAL_ERROR; }
    // The statement's error message ("" when it went well).
    const char* error() const { return result_ ? PQresultErrorMessage(result_.get()) : "no result"; }
    int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    int columns() const { return result_ ? PQnfields(result_.get()) : 0; }
    bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    // The value at (row, column) as text ("" for a null).
    std::string_view text(int row, int column) const;
    std::string string(int row, int column) const { return std::string(text(row, column)); }
    // The value read as a whole number; `fallback` for a null or anything else.
    long long number(int row, int column, long long fallback = 0) const;
    // The value read as a boolean ("t" or "f").
    bool flag(int row, int column) const { return text(row, column) == "t"; }

  private:
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> result_;
};
