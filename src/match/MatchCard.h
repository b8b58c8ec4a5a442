#pragma once

#include <string>

#include "match/CardKind.h"

// A card as the match knows it: its kind, and whether an effect made it (derived cards leave
// the game when played or discarded, like every other card, but show as such).
struct MatchCard {
    CardKind kind = CardKind::Discard;
    bool derived = false;

    const std::string& name() const { return CardKinds::name(kind); }
    // "[name]", or "[衍生-name]" for a derived card.
    std::string to_string() const;
    bool operator==(const MatchCard&) const = default;
};
