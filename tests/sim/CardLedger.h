#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Card;
class Kestrava;

// Keeps the identity of the 80 deck cards, taken right after the controller is built, and checks
// the match's invariants after a frame: hand sizes and free room, every card in exactly one
// place or gone for good, the Headquarters states and the victory, the log cap and the queue.
class CardLedger {
  public:
    static constexpr std::size_t DECK_CARDS = 80;

    explicit CardLedger(const Kestrava& game);

    // The first invariant that `game` breaks, or an empty text when it keeps all of them.
    std::string check(const Kestrava& game);

    std::size_t tracked() const { return cards_.size(); }
    // Deck cards that have left the game (discarded or consumed as counters).
    std::size_t departed() const { return departed_.size(); }

  private:
    std::vector<std::weak_ptr<Card>> cards_;
    std::vector<const Card*> identities_;
    std::set<const Card*> departed_;
    std::vector<const Card*> played_;
    std::size_t smallest_deck_ = DECK_CARDS;
};
