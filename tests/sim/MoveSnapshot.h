#pragma once

#include <SDL.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/MatchSetup.h"

class Kestrava;

// The state that a move changes (a play, a mulligan selection or confirm, the end of a turn),
// taken before a frame's input dispatch, so that a frame whose clicks all arrived while something
// was moving or the zoom was open can be shown to have changed none of it. Music keys may log.
class MoveSnapshot {
  public:
    static MoveSnapshot capture(const Kestrava& game);
    // Whether any event of the batch can reach the rules: a left click handled while nothing
    // moves and the zoom is closed, following the zoom through the batch's right clicks.
    static bool batch_may_move(const Kestrava& game, const std::vector<SDL_Event>& events);

    // What differs in `game` from this snapshot, or an empty text when nothing a move changes did.
    std::string difference(const Kestrava& game) const;

  private:
    MatchSetup position;
    bool decided = false;
    std::deque<std::string> log;
};
