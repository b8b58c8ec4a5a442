/*
 * Holds the table of card kinds and the lookups into it. The table is built once, on first use,
 * and then read by position, by name or by what a kind cancels. Its effect and precheck columns
 * point at MatchRules functions, so a match carries out a card by calling through its row.
 */
#include "match/CardKind.h"

#include <stdexcept>

#include "match/MatchRules.h"

namespace {
constexpr const char* PASSIVE = "是被动牌，不能主动使用。";

// Rows must stand in the order of the CardKind values, since of() and name() use the value as an
// index. The order also sets how a fresh deck is laid out before the shuffle, so moving a row
// changes what a given seed deals. A null precheck means that the kind has no condition of its
// own.
std::vector<CardKindInfo> build_table() {
    using K = CardKind;
    using R = MatchRules;
    // kind, name, description, copies, playable, refusal, counts as a play, cancels, counter
    // suffix, pictures, precheck, effect
    return {
        {K::Discard,
         "弃牌",
         "弃牌",
         18,
         true,
         "",
         true,
         {},
         "",
         "弃牌.png",
         "弃牌1.png",
         R::discard_precheck,
         R::discard},
        {K::Raid, "奇袭", "代价弃牌", 8, true, "", true, {}, "", "奇袭.png", "奇袭1.png", nullptr, R::raid},
        {K::SupplyChain,
         "补给链",
         "抽2张牌",
         12,
         true,
         "",
         true,
         {},
         "",
         "补给链.png",
         "补给链1.png",
         nullptr,
         R::supply_chain},
        {K::QuickSupply,
         "及时补给",
         "抽1张牌",
         8,
         true,
         "",
         true,
         {},
         "",
         "及时补给.png",
         "及时补给1.png",
         nullptr,
         R::quick_supply},
        {K::Heal,
         "治疗",
         "将总部回手",
         4,
         true,
         "",
         true,
         {},
         "",
         "治疗.png",
         "治疗1.png",
         R::heal_precheck,
         R::heal},
        {K::Confuse,
         "混乱",
         "偷一张牌",
         8,
         true,
         "",
         true,
         {},
         "",
         "混乱.png",
         "混乱1.png",
         R::confuse_precheck,
         R::confuse},
        {K::Guerrilla,
         "游击",
         "给对手障碍",
         4,
         true,
         "",
         true,
         {},
         "",
         "游击.png",
         "游击1.png",
         R::guerrilla_precheck,
         R::guerrilla},
        {K::Resist,
         "抵抗",
         "反制弃牌",
         12,
         false,
         PASSIVE,
         true,
         {K::Discard, K::Raid},
         "",
         "抵抗.png",
         "抵抗1.png",
         nullptr,
         nullptr},
        {K::Block,
         "阻断",
         "反制抽牌",
         6,
         false,
         PASSIVE,
         true,
         {K::SupplyChain, K::QuickSupply},
         "的抽牌",
         "阻断.png",
         "阻断1.png",
         nullptr,
         nullptr},
        {K::Obstacle,
         "障碍",
         "结束回合",
         0,
         true,
         "",
         false,
         {},
         "",
         "障碍.png",
         "障碍1.png",
         nullptr,
         R::obstacle},
        {K::Headquarters,
         "总部",
         "胜利目标",
         0,
         false,
         "牌不能主动使用",
         true,
         {},
         "",
         "总部.png",
         "总部1.png",
         nullptr,
         nullptr},
    };
}
}  // namespace

// The reference stays valid for the rest of the program, because the static table is never changed
// after it is built.
const std::vector<CardKindInfo>& CardKinds::all() {
    static const std::vector<CardKindInfo> table = build_table();
    return table;
}

const CardKindInfo& CardKinds::of(CardKind kind) {
    const auto& table = all();
    const auto index = static_cast<std::size_t>(kind);
    // Catches a row that is missing or out of place before its facts are used for the wrong kind.
    if (index >= table.size() || table[index].kind != kind)
        throw std::logic_error("card kind table out of order");
    return table[index];
}

const std::string& CardKinds::name(CardKind kind) {
    // The rows hold plain C strings, so the names are copied once into strings that a reference
    // can be returned to.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const CardKindInfo& row : all()) list.emplace_back(row.name);
        return list;
    }();
    return names.at(static_cast<std::size_t>(kind));
}

// Leaves `kind` untouched when no row has the name.
bool CardKinds::by_name(std::string_view name, CardKind& kind) {
    for (const CardKindInfo& row : all()) {
        if (name == row.name) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

// Searches the cancels lists backwards, from the played kind to the row that names it: Raid gives
// Resist, QuickSupply gives Block. No kind stands in two lists, so the first hit is the sole one.
// `counter` is set just when the result is true.
bool CardKinds::counter_of(CardKind played, CardKind& counter) {
    for (const CardKindInfo& row : all()) {
        for (CardKind cancelled : row.cancels) {
            if (cancelled == played) {
                counter = row.kind;
                return true;
            }
        }
    }
    return false;
}
