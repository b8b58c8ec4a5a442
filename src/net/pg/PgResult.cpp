/*
 * Reads cells as views into the libpq result, valid only while that result lives, and parses
 * numbers from them.
 */
#include "net/pg/PgResult.h"

#include <charconv>

std::string_view PgResult::text(int row, int column) const {
    if (!result_ || row >= rows() || column >= columns() || null(row, column)) return {};
    const char* value = PQgetvalue(result_.get(), row, column);
    return std::string_view(value, static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

long long PgResult::number(int row, int column, long long fallback) const {
    const std::string_view value = text(row, column);
    long long parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars stops at the first non-digit, so "12a" parses as 12; the end check turns it into
    // the fallback.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return fallback;
    return parsed;
}
