// What a seat's memory learns about the other hand from the views it is shown, one move at a
// time: the facts an uncancelled attack or draw proves, the cards it knows to be there, and the
// kinds the other seat's play makes unlikely. Each case is a small position and one move.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/SeatMemory.h"
#include "match/Match.h"

namespace {
// The cards are not derived, and they keep the order of the list, so a position in the list is the
// hand index that Move::play takes in the cases below.
std::vector<MatchCard> of(std::initializer_list<CardKind> kinds) {
    std::vector<MatchCard> cards;
    for (CardKind kind : kinds) cards.push_back(MatchCard{kind, false});
    return cards;
}

// The bit number is the numeric value of the kind, the same layout as the masks in HiddenCard, so
// one test with & asks about one kind. Sixteen bits hold values 0 to 15.
std::uint16_t bit(CardKind kind) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(kind));
}

// Seat 0's memory after seat `mover` makes `move` in the position, every draw landed.
SeatMemory after_move(const MatchSetup& setup, const Move& move) {
    Match match = Match::from_setup(setup);
    match.set_quiet(true);
    SeatMemory memory;
    // This first view is the baseline. The memory learns by comparing views, so without it the
    // view after the move would have nothing to be set against.
    memory.observe(match.view(0, false));
    EXPECT_TRUE(match.apply(move).accepted) << move.to_string();
    memory.observe(match.view(0, false));
    while (match.land_next_draw()) memory.observe(match.view(0, false));
    EXPECT_TRUE(memory.describes(match.view(0, false)));
    return memory;
}

MatchSetup position(std::vector<MatchCard> own, std::vector<MatchCard> other, int to_move) {
    MatchSetup setup;
    setup.seats[0].hand = std::move(own);
    setup.seats[1].hand = std::move(other);
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = true;
    // Draws come from the back of the deck, so the first card drawn is the last Raid and the next
    // is the Discard before it.
    setup.deck = of({CardKind::Discard, CardKind::Raid, CardKind::Heal, CardKind::Discard, CardKind::Raid});
    setup.current_seat = to_move;
    // A fixed seed makes the random choices inside a move come out the same on each run.
    setup.seed = 3;
    return setup;
}

bool every_hidden(const SeatMemory& memory, bool (*test)(const SeatMemory::HiddenCard&)) {
    // std::all_of is true for an empty range, so the emptiness check keeps a case from passing
    // when the memory holds no hidden cards.
    return !memory.hidden().empty() && std::all_of(memory.hidden().begin(), memory.hidden().end(), test);
}
}  // namespace

TEST(SeatMemory, LearnsFromTheViewsOneMoveAtATime) {
    using K = CardKind;
    struct Case {
        const char* what;
        MatchSetup setup;
        Move move;
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing.
        bool (*holds)(const SeatMemory&);
    };
    // The other Headquarters face up keeps the random discards off it, so each case is sure.
    auto revealed = [](MatchSetup setup) {
        setup.seats[1].headquarters = HeadquartersState::Revealed;
        return setup;
    };
    const std::vector<Case> cases = {
        {"a Raid no 抵抗 cancelled: none of the cards left is a 抵抗",
         revealed(position(of({K::Raid, K::Heal}), of({K::Block, K::Block, K::Confuse, K::Confuse}), 0)),
         Move::play(0, 0),
         [](const SeatMemory& m) {
             // A cleared bit in kinds is a proof: the card cannot be of that kind. The unlikely
             // mask, used by the last two cases, is weaker evidence and is kept apart from it.
             return every_hidden(m,
                                 [](const SeatMemory::HiddenCard& c) { return !(c.kinds & bit(K::Resist)); });
         }},
        {"a cancelled Raid proves nothing about 抵抗",
         revealed(position(of({K::Raid, K::Heal}), of({K::Resist, K::Resist, K::Confuse}), 0)),
         Move::play(0, 0),
         [](const SeatMemory& m) {
             return every_hidden(
                 m, [](const SeatMemory::HiddenCard& c) { return (c.kinds & bit(K::Resist)) != 0; });
         }},
        {"a 补给链 no 阻断 cancelled: none is a 阻断",
         position(of({K::Headquarters, K::SupplyChain}), of({K::Headquarters, K::Raid, K::Discard}), 0),
         Move::play(0, 1),
         [](const SeatMemory& m) {
             return every_hidden(m,
                                 [](const SeatMemory::HiddenCard& c) { return !(c.kinds & bit(K::Block)); });
         }},
        {"游击 puts two Obstacles it knows of into the other hand",
         position(of({K::Headquarters, K::Guerrilla}), of({K::Headquarters, K::Raid}), 0), Move::play(0, 1),
         [](const SeatMemory& m) {
             // The other hand ends with four cards: two known Obstacles, its Headquarters, which
             // is not counted among the hidden ones, and the Raid as the one hidden card. The
             // Obstacles are compared as derived cards.
             return m.known() == std::vector<MatchCard>(2, MatchCard{K::Obstacle, true}) &&
                    m.hidden().size() == 1;
         }},
        {"a card the other seat took is known to be there",
         [] {
             MatchSetup setup = position(of({K::Block}), of({K::Headquarters, K::Confuse, K::Raid}), 1);
             // Here it is seat 0 whose Headquarters is face up, matching a hand without one, so
             // the revealed helper does not fit. With the Block as its single card, what gets
             // taken is certain.
             setup.seats[0].headquarters = HeadquartersState::Revealed;
             return setup;
         }(),
         Move::play(1, 1),
         [](const SeatMemory& m) { return m.known() == of({K::Block}) && m.hidden().size() == 1; }},
        {"a turn ended with plays left: what was kept is unlikely to be playable",
         position(of({K::Headquarters, K::Raid}), of({K::Headquarters, K::Resist, K::Block}), 1),
         Move::end_turn(1),
         [](const SeatMemory& m) {
             // Seat 1 could still have played a Discard or a Raid, so keeping one is improbable. A
             // Resist is passive and is never played in a turn, so ending the turn says nothing
             // about it.
             return every_hidden(m, [](const SeatMemory::HiddenCard& c) {
                 return (c.unlikely & bit(K::Discard)) && (c.unlikely & bit(K::Raid)) &&
                        !(c.unlikely & bit(K::Resist));
             });
         }},
        {"a Raid played while a 混乱 would have come first by the rules: a 混乱 is unlikely",
         position(of({K::Headquarters, K::Discard}), of({K::Headquarters, K::Raid, K::Block, K::Block}), 1),
         Move::play(1, 1),
         [](const SeatMemory& m) {
             // The rules of thumb put Confuse before Raid and Raid before Discard. Choosing the
             // Raid therefore speaks against a Confuse in hand, while a Discard may simply be
             // waiting its turn.
             return every_hidden(m, [](const SeatMemory::HiddenCard& c) {
                 return (c.unlikely & bit(K::Confuse)) && !(c.unlikely & bit(K::Discard)) &&
                        !(c.unlikely & bit(K::QuickSupply));
             });
         }},
    };
    for (const Case& c : cases) {
        const SeatMemory memory = after_move(c.setup, c.move);
        EXPECT_TRUE(c.holds(memory)) << c.what;
    }
}

TEST(SeatMemory, StartsAfreshForANewMatchAndIgnoresARepeatedView) {
    Match match(8, "t");
    SeatMemory memory;
    memory.observe(match.view(0, false));
    memory.observe(match.view(0, false));
    EXPECT_EQ(memory.views_seen(), 1) << "the same view again is no news";
    // Confirming the mulligan changes what seat 0 sees, so this view counts as the second one.
    ASSERT_TRUE(match.apply(Move::confirm(0)).accepted);
    memory.observe(match.view(0, false));
    EXPECT_EQ(memory.views_seen(), 2);
    memory.observe(Match(9, "t").view(1, false));
    EXPECT_EQ(memory.views_seen(), 1) << "another seat's view starts a new memory";
    EXPECT_EQ(memory.hidden().size(), 3u) << "玩家1's three cards besides its Headquarters";
}
