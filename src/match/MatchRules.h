#pragma once

#include <string>

class Match;

// What each card kind does when played and what must hold before it can be, as the kind table
// refers to them. The acting seat is `seat`; everything that reaches across the table hits the
// other seat.
class MatchRules {
  public:
    static std::string confuse_precheck(const Match& match, int seat);
    static std::string heal_precheck(const Match& match, int seat);
    static std::string guerrilla_precheck(const Match& match, int seat);
    static std::string discard_precheck(const Match& match, int seat);

    static void discard(Match& match, int seat);
    static void raid(Match& match, int seat);
    static void supply_chain(Match& match, int seat);
    static void quick_supply(Match& match, int seat);
    static void heal(Match& match, int seat);
    static void confuse(Match& match, int seat);
    static void guerrilla(Match& match, int seat);
    static void obstacle(Match& match, int seat);

    // A random card of the other seat's hand is discarded, or its Headquarters revealed.
    static void discard_random_hand_card(Match& match, int seat);
};
