#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Match;

// The kinds of card in the game. Every fact about a kind lives in its row of CardKinds' table.
enum class CardKind : std::uint8_t {
    Discard,
    Raid,
    SupplyChain,
    QuickSupply,
    Heal,
    Confuse,
    Guerrilla,
    Resist,
    Block,
    Obstacle,
    Headquarters,
};

// One row of the kind table: what the table shows, what playing the kind does, and its role.
struct CardKindInfo {
    // Why a play of this kind by `seat` cannot go ahead now, or an empty text when it can.
    using Precheck = std::string (*)(const Match& match, int seat);
    // Carries out the kind's effect for the acting seat.
    using Effect = void (*)(Match& match, int seat);

    CardKind kind;
    const char* name;
    const char* description;
    // Copies in a fresh deck, in the order the deck is built before shuffling (0: never dealt).
    int deck_count;
    // False for a card that is never played by hand; clicking it only logs `refusal`.
    bool playable;
    const char* refusal;
    // Whether a play counts against the two plays of a turn.
    bool counts_as_play;
    // The kinds this one cancels while it waits in its owner's hand, and what the counter's log
    // line adds after the cancelled kind's name.
    std::vector<CardKind> cancels;
    const char* counter_suffix;
    // Picture files under cards/: the table picture and the enlarged one.
    const char* picture;
    const char* zoom_picture;
    Precheck precheck;
    Effect effect;
};

// The card-kind table, one row per kind.
class CardKinds {
  public:
    static const std::vector<CardKindInfo>& all();
    static const CardKindInfo& of(CardKind kind);
    static const std::string& name(CardKind kind);
    // The kind with this Chinese name, or false.
    static bool by_name(std::string_view name, CardKind& kind);
    // The kind in a hand that cancels a played `kind`, in table order, or false.
    static bool counter_of(CardKind played, CardKind& counter);
};
