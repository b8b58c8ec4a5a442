#pragma once

#include <cstdint>
#include <vector>

#include "match/MatchCard.h"
#include "match/SeatView.h"

// What one seat has learnt about the other hand from every view it was shown, in order. Each
// card of the other hand (its Headquarters aside) is either known (an Obstacle this seat gave it,
// a card it took from this seat, the Quick Supplies a discard gave it) or unknown with the kinds
// it may still be: an attack of this seat that no 抵抗 cancelled proves that none of the cards
// then in that hand was a 抵抗, a draw no 阻断 cancelled that none was a 阻断. How the other seat
// played tells more, though less surely: a card it kept while it ended a turn with plays left is
// likely one it could not play, and a card it kept while it played a weaker one (by the rules of
// thumb) is likely not of a kind the rules rate higher; those kinds are the card's unlikely ones.
// The memory reads views only, so it knows no more than the seat does; the same views in the
// same order give the same memory.
class SeatMemory {
  public:
    // One card of the other hand that this seat has not seen.
    struct HiddenCard {
        std::uint16_t kinds;         // bit k set: the card may be of CardKind k
        std::uint16_t unlikely = 0;  // kinds the other seat's play makes unlikely
    };

    // Every kind a card of the deck can be.
    static std::uint16_t any_kind();

    // Folds in the next view of the seat (the same view again changes nothing). A view of another
    // seat or of a new match starts the memory afresh.
    void observe(const SeatView& view);

    // Whether the memory describes the position of `view` (it was fed that seat's views, the last
    // one with the same other hand's size).
    bool describes(const SeatView& view) const;
    const std::vector<MatchCard>& known() const { return known_; }
    const std::vector<HiddenCard>& hidden() const { return hidden_; }
    int views_seen() const { return views_; }

  private:
    void start(const SeatView& view);
    void step(const SeatView& before, const SeatView& after);
    // Takes a card of `card`'s kind out of the other hand: a known one if there is one, else the
    // hidden card that fits best.
    void remove_from_other(const MatchCard& card);
    // Marks every hidden card as unable to be `kind`.
    void exclude(CardKind kind);
    // The kinds the other seat could have played in `before` that the rules of thumb rate above
    // `rating`: had it held one, it would likely have played it.
    static std::uint16_t rated_above(const SeatView& before, int rating);
    // Brings the card count in line with the other hand's size in `view`.
    void settle(const SeatView& view, int derived_supplies);

    bool started_ = false;
    SeatView last_;
    int views_ = 0;
    std::vector<MatchCard> known_;
    std::vector<HiddenCard> hidden_;
};
