#pragma once

#include <optional>
#include <string>

// A network match the start screen asked for while it connects: the screen polls it once a frame
// and keeps drawing and answering input meanwhile; destroying it gives the attempt up.
class NetworkAttempt {
  public:
    virtual ~NetworkAttempt() = default;

    // Nothing while it still connects; an empty text once the match has taken the table; else the
    // one sentence saying why it could not start.
    virtual std::optional<std::string> poll() = 0;
};
