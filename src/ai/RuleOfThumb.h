#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "match/Match.h"
#include "match/Move.h"
#include "match/SeatView.h"

// Rules of thumb: each playable card gets a priority from its kind and the situation, the
// highest is played, and the turn ends when none is worth playing; in the mulligan the kinds of
// no use early go back. The classic weights are the easy computer's and the strength tool's
// yardstick: destroy a revealed Headquarters, take one's own back, draw while there is room, then
// attack, get rid of Obstacles last, end the turn; send back Heal and Block. The search finishes
// its matches with weights of its own. They read the own hand and the public state only.
class RuleOfThumb {
  public:
    // Priorities (0: never played) and the kinds sent back in the mulligan.
    struct Weights {
        int discard_revealed = 100;  // a Discard when the other Headquarters is face up
        int discard_hidden = 50;
        int heal = 90;
        int supply_chain_short = 80;  // 补给链 while the hand holds at most `short_hand` cards
        int supply_chain = 20;
        int supply_chain_short_hand = 3;
        int confuse = 70;
        int raid = 60;
        int quick_supply_short = 40;  // 及时补给 while the hand holds at most `short_hand` cards
        int quick_supply = 15;
        int quick_supply_short_hand = 4;
        int guerrilla = 30;
        int obstacle = 5;
        std::uint16_t mulligan_kinds =
            (1u << static_cast<unsigned>(CardKind::Heal)) | (1u << static_cast<unsigned>(CardKind::Block));
    };
    static const Weights& classic_weights();
    // The weights of the search's playouts, tuned in matches against the classic ones.
    static const Weights& playout_weights();

    // How much the weights want to play a card of `kind` now (0: never), for a seat holding
    // `hand_size` cards (its Headquarters included).
    static int priority(const Weights& weights, CardKind kind, bool other_hq_revealed, std::size_t hand_size,
                        std::size_t deck_size);

    // The choice among `legal` (the model's legal moves of the seat to move), by the classic
    // weights unless others are given.
    static Move choose(const SeatView& view, const std::vector<Move>& legal);
    static Move choose(const Match& match, const std::vector<Move>& legal);
    static Move choose(const Match& match, const std::vector<Move>& legal, const Weights& weights);

  private:
    struct Situation {
        int seat;
        MatchPhase phase;
        const std::vector<MatchCard>& hand;
        const std::set<int>& selection;
        bool other_hq_revealed;
        std::size_t deck_size;
    };
    static Move choose(const Situation& situation, const std::vector<Move>& legal, const Weights& weights);
};
