#pragma once

#include "match/MatchCard.h"

// A card taken from the deck and on its way to a seat's hand; it joins the hand when it lands.
struct PendingDraw {
    int seat = 0;
    MatchCard card;
    bool operator==(const PendingDraw&) const = default;
};
