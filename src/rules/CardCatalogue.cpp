/*
 * Holds the description and deck tables of the card kinds and answers lookups by name.
 */
#include "rules/CardCatalogue.h"

const std::map<std::string, std::string> CARD_DESCRIPTIONS = {
    {"弃牌", "弃牌"},       {"奇袭", "代价弃牌"}, {"补给链", "抽2张牌"},  {"及时补给", "抽1张牌"},
    {"治疗", "将总部回手"}, {"混乱", "偷一张牌"}, {"游击", "给对手障碍"}, {"抵抗", "反制弃牌"},
    {"阻断", "反制抽牌"},   {"障碍", "结束回合"}, {"总部", "胜利目标"},
};

// Built on the first call and shared afterwards. The counts must add up to DECK_SIZE:
// 18+8+12+8+4+8+4+12+6 = 80. 总部 and 障碍 have descriptions but no entry here.
const std::vector<std::pair<std::string, int>>& CardCatalogue::deck_composition() {
    static const std::vector<std::pair<std::string, int>> composition = {
        {"弃牌", 18}, {"奇袭", 8}, {"补给链", 12}, {"及时补给", 8}, {"治疗", 4},
        {"混乱", 8},  {"游击", 4}, {"抵抗", 12},   {"阻断", 6},
    };
    return composition;
}

std::string CardCatalogue::description_of(const std::string& name) {
    auto entry = CARD_DESCRIPTIONS.find(name);
    return entry == CARD_DESCRIPTIONS.end() ? std::string() : entry->second;
}
