#pragma once

#include <string>

#include "net/pg/PgConnection.h"

// The store's tables in the database, and their version in kestrava_schema: created when
// missing, checked when there. Servers starting at once take an advisory lock first, so that
// one creates and the others find.
//   kestrava_servers  one row per incarnation of a server, with the lease that keeps it alive
//   kestrava_matches  one row per match: its owner (an incarnation, or null) and fencing epoch
//   kestrava_lines    the texts: one row per batch that appended to a name, in seq order
class PgSchema {
  public:
    static constexpr int VERSION = 1;
    // Creates or checks the schema: false with a one-line `error` when the database cannot be
    // used (unreachable, refused, or a schema newer than VERSION).
    static bool ensure(PgConnection& connection, PgConnection::Clock::time_point deadline,
                       std::string& error);
};
