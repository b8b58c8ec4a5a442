#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "match/MatchCard.h"

class Kestrava;

// Keeps the count of every kind of the 80 deck cards, taken right after the controller is built,
// and checks the match's invariants after a frame: hand sizes and free room, every deck card in
// exactly one place (deck, hand, on its way, played pile, out of the game), the draw flights
// against the match's pending draws, the Headquarters states and the victory, the log cap and
// the queue.
class CardLedger {
  public:
    static constexpr std::size_t DECK_CARDS = 80;

    explicit CardLedger(const Kestrava& game);

    // The first invariant that `game` breaks, or an empty text when it keeps all of them.
    std::string check(const Kestrava& game);

    std::size_t tracked() const { return tracked_; }
    // Deck cards that have left the game (discarded or used up as counters).
    std::size_t departed() const { return departed_; }

  private:
    std::map<CardKind, int> counts_;
    std::size_t tracked_ = 0;
    std::size_t departed_ = 0;
    std::vector<MatchCard> played_;
    std::size_t smallest_deck_ = DECK_CARDS;
};
