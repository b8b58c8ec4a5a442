#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The fixed tables of card kinds: the short description of each of the eleven kinds, and the
// deck's composition (kind and count, in the order the deck is built before shuffling).
extern const std::map<std::string, std::string> CARD_DESCRIPTIONS;

class CardCatalogue {
  public:
    static constexpr const char* HEADQUARTERS = "总部";
    static constexpr const char* OBSTACLE = "障碍";
    static constexpr const char* QUICK_SUPPLY = "及时补给";
    static constexpr const char* RESIST = "抵抗";
    static constexpr const char* BLOCK = "阻断";
    static constexpr int DECK_SIZE = 80;

    static const std::vector<std::pair<std::string, int>>& deck_composition();
    // The catalogue's description of a kind, or an empty text for a name it doesn't know.
    static std::string description_of(const std::string& name);
};
