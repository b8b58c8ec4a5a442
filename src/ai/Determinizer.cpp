#include "ai/Determinizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

namespace {
constexpr int KIND_COUNT = static_cast<int>(CardKind::Headquarters) + 1;

void shuffle(std::vector<MatchCard>& cards, SimRandom& random) {
    for (int i = static_cast<int>(cards.size()) - 1; i > 0; --i)
        std::swap(cards[i], cards[random.index(i + 1)]);
}

// The unseen cards by kind, dealt one at a time at random among the kinds a card may be.
class UnseenPool {
  public:
    explicit UnseenPool(const std::array<int, KIND_COUNT>& counts) : counts_(counts) {}

    // A card of one of `kinds` (a bit per kind), drawn in proportion to the copies left; any
    // kind left when none of `kinds` is; a random deck kind when the pool is empty.
    MatchCard take(std::uint16_t kinds, SimRandom& random) {
        int total = weight(kinds);
        if (total == 0) {
            kinds = 0xFFFF;
            total = weight(kinds);
        }
        if (total == 0)
            return MatchCard{static_cast<CardKind>(random.index(static_cast<int>(CardKind::Block) + 1)),
                             false};
        int pick = random.index(total);
        for (int kind = 0; kind < KIND_COUNT; ++kind) {
            if (!(kinds & (1u << kind))) continue;
            if (pick < counts_[kind]) {
                --counts_[kind];
                return MatchCard{static_cast<CardKind>(kind), false};
            }
            pick -= counts_[kind];
        }
        return MatchCard{CardKind::Discard, false};
    }

    int weight(std::uint16_t kinds) const {
        int total = 0;
        for (int kind = 0; kind < KIND_COUNT; ++kind)
            if (kinds & (1u << kind)) total += counts_[kind];
        return total;
    }

    // Every card left, shuffled.
    std::vector<MatchCard> rest(SimRandom& random) {
        std::vector<MatchCard> cards;
        for (int kind = 0; kind < KIND_COUNT; ++kind)
            for (int n = 0; n < counts_[kind]; ++n)
                cards.push_back(MatchCard{static_cast<CardKind>(kind), false});
        counts_.fill(0);
        shuffle(cards, random);
        return cards;
    }

  private:
    std::array<int, KIND_COUNT> counts_;
};
}  // namespace

MatchSetup Determinizer::sample(const SeatView& view, SimRandom& random) {
    return sample(view, nullptr, Options{}, random);
}

MatchSetup Determinizer::sample(const SeatView& view, const SeatMemory* memory, const Options& options,
                                SimRandom& random) {
    const int own = view.seat;
    const int other = 1 - own;
    if (memory && !memory->describes(view)) memory = nullptr;
    MatchSetup setup;
    setup.seed = static_cast<std::uint32_t>(random.next());
    setup.phase = view.phase;
    setup.current_seat = view.current_seat;
    setup.turn = view.turn;
    setup.plays_this_turn = view.plays_this_turn;
    setup.played_pile = view.played_pile;
    setup.out_of_game = view.out_of_game;
    if (view.current_seat == own) setup.mulligan_selection = view.mulligan_selection;
    for (int s = 0; s < 2; ++s) {
        setup.seats[s].name = view.names[s];
        setup.seats[s].headquarters = view.headquarters[s];
        setup.seats[s].mulligan_done = view.mulligan_done[s];
    }
    setup.seats[own].hand = view.own_hand;

    // The cards this seat cannot place: dealt copies never were in the deck.
    std::array<int, KIND_COUNT> unseen{};
    for (const CardKindInfo& row : CardKinds::all()) unseen[static_cast<int>(row.kind)] = row.deck_count;
    auto account = [&unseen](const MatchCard& card) {
        if (card.derived) return;
        int& count = unseen[static_cast<int>(card.kind)];
        count = std::max(0, count - 1);
    };
    for (const MatchCard& card : view.own_hand) account(card);
    for (const MatchCard& card : view.played_pile) account(card);
    if (options.count_out_of_game)
        for (const MatchCard& card : view.out_of_game) account(card);
    if (memory)
        for (const MatchCard& card : memory->known()) account(card);
    UnseenPool pool(unseen);

    std::vector<MatchCard>& hidden_hand = setup.seats[other].hand;
    if (view.headquarters[other] == HeadquartersState::InHand &&
        (view.other_hand_size > 0 || view.pending_draws[other] > 0))
        hidden_hand.push_back(MatchCard{CardKind::Headquarters, false});
    if (memory) {
        hidden_hand.insert(hidden_hand.end(), memory->known().begin(), memory->known().end());
        // The most narrowly known cards are dealt first, while their kinds are still left.
        std::vector<SeatMemory::HiddenCard> cards = memory->hidden();
        std::stable_sort(cards.begin(), cards.end(),
                         [](const SeatMemory::HiddenCard& a, const SeatMemory::HiddenCard& b) {
                             return std::popcount(a.kinds) < std::popcount(b.kinds);
                         });
        for (const SeatMemory::HiddenCard& card : cards) {
            std::uint16_t kinds = card.kinds;
            const std::uint16_t likely = kinds & static_cast<std::uint16_t>(~card.unlikely);
            if (likely != kinds && options.trust_in_play_percent > 0 && pool.weight(likely) > 0 &&
                random.chance(options.trust_in_play_percent, 100))
                kinds = likely;
            hidden_hand.push_back(pool.take(kinds, random));
        }
    } else {
        int other_cards = static_cast<int>(view.other_hand_size) + view.pending_draws[other] -
                          static_cast<int>(hidden_hand.size());
        // Unseen cards short of the places to fill: the other hand holds cards an effect made
        // (Obstacles given by 游击, Quick Supplies given by a discard).
        const int places = other_cards + view.pending_draws[own] + static_cast<int>(view.deck_size);
        for (int short_by = places - pool.weight(0xFFFF); short_by > 0 && other_cards > 0;
             --short_by, --other_cards)
            hidden_hand.push_back(MatchCard{CardKind::Obstacle, true});
        for (; other_cards > 0; --other_cards) hidden_hand.push_back(pool.take(0xFFFF, random));
    }
    shuffle(hidden_hand, random);
    // The seat's own cards on their way are unseen too until they land.
    for (int n = 0; n < view.pending_draws[own]; ++n)
        setup.seats[own].hand.push_back(pool.take(0xFFFF, random));
    std::vector<MatchCard> rest = pool.rest(random);
    // Cards the count cannot account for are filled in with random kinds of the deck, so the
    // position always has the sizes the seat sees.
    for (std::size_t n = 0; n < view.deck_size; ++n) {
        if (!rest.empty()) {
            setup.deck.push_back(rest.back());
            rest.pop_back();
        } else {
            setup.deck.push_back(pool.take(0xFFFF, random));
        }
    }
    return setup;
}

MatchSetup Determinizer::reveal(const Match& match, SimRandom& random) {
    Match landed = match;
    landed.set_quiet(true);
    landed.land_all_draws();
    MatchSetup setup = landed.setup();
    setup.seed = static_cast<std::uint32_t>(random.next());
    return setup;
}
