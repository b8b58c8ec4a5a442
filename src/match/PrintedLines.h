#pragma once

#include <string>

// Which lines of a seat's log a table also prints to the terminal, for a log that arrives as bare
// text (a server's snapshot): the discards, the triggered effects, the draw, and the victory line,
// which the log holds twice (logged, then printed) and whose second copy is the printed one.
class PrintedLines {
  public:
    // Whether `line`, which follows `previous` in the log (empty at its start), is a printed one.
    static bool printed(const std::string& line, const std::string& previous);
};
