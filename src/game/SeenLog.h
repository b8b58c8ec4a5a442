#pragma once

#include <deque>
#include <string>
#include <vector>

#include "match/MatchEvent.h"

// A seat's log as the server keeps it, as far as one table has seen it, so that a snapshot after
// a resume shows only what happened meanwhile: the snapshot's log is the end of the seen log (less
// what the server's limit cut from its front) followed by the new lines.
class SeenLog {
  public:
    // Forgets everything: the next snapshot's log is new throughout.
    void clear();
    // A line the table showed as it came.
    void keep(const std::string& line);
    // The lines of snapshot `log` not seen yet, as log lines or, for those whose index is in
    // `printed` (ascending, as the snapshot lists them), console lines; `log` is then the seen
    // log. The longest end of the seen log that `log` starts with is taken as seen, so that no
    // line shows twice; a log with no such overlap is new throughout.
    std::vector<MatchEvent> take(const std::vector<std::string>& log, const std::vector<int>& printed);

  private:
    std::deque<std::string> lines_;
};
