#pragma once

#include <string>
#include <utility>
#include <vector>

// The names the shell uses for the kinds it treats specially, and the kind table's facts in the
// form the view and the tools read them (descriptions by name, the deck's composition).
class CardCatalogue {
  public:
    static constexpr const char* HEADQUARTERS = "总部";
    static constexpr const char* OBSTACLE = "障碍";
    static constexpr const char* QUICK_SUPPLY = "及时补给";
    static constexpr const char* RESIST = "抵抗";
    static constexpr const char* BLOCK = "阻断";
    static constexpr int DECK_SIZE = 80;

    // Kind and count of every kind dealt from the deck, in the order the deck is built.
    static const std::vector<std::pair<std::string, int>>& deck_composition();
    // The kind table's description of a kind, or an empty text for a name it doesn't know.
    static std::string description_of(const std::string& name);
};
