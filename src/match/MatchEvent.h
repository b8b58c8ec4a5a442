#pragma once

#include <string>

#include "match/MatchCard.h"

// Something the match did that the table shows or sounds: a log line (or a console line, which
// the console also puts in the log), a card played from a hand slot, a draw that set off toward
// a hand, or a sound to play. The shell takes them in order after each step of the match.
struct MatchEvent {
    enum class Type : unsigned char { LogLine, ConsoleLine, Played, DrawQueued, Sound };

    Type type = Type::LogLine;
    // LogLine / ConsoleLine: the line; Sound: "draw", "play", "shuffle" or "victory".
    std::string text;
    // Played / DrawQueued: whose card, which card, and its hand slot (the slot it left, or the
    // slot it will take); for a draw, whether it goes to the row of the seat whose turn it is.
    int seat = 0;
    MatchCard card;
    int slot = 0;
    bool to_current_row = false;
};
