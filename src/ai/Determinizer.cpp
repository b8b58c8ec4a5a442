#include "ai/Determinizer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {
constexpr int KIND_COUNT = static_cast<int>(CardKind::Headquarters) + 1;

void shuffle(std::vector<MatchCard>& cards, SimRandom& random) {
    for (int i = static_cast<int>(cards.size()) - 1; i > 0; --i)
        std::swap(cards[i], cards[random.index(i + 1)]);
}
}  // namespace

MatchSetup Determinizer::sample(const SeatView& view, SimRandom& random) {
    const int own = view.seat;
    const int other = 1 - own;
    MatchSetup setup;
    setup.seed = static_cast<std::uint32_t>(random.next());
    setup.phase = view.phase;
    setup.current_seat = view.current_seat;
    setup.turn = view.turn;
    setup.plays_this_turn = view.plays_this_turn;
    setup.played_pile = view.played_pile;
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
    std::vector<MatchCard> pool;
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        for (int n = 0; n < unseen[kind]; ++n) pool.push_back(MatchCard{static_cast<CardKind>(kind), false});
    shuffle(pool, random);
    // Cards the count cannot account for (copies an effect gave the other seat) are filled in
    // with random kinds of the deck, so the position always has the sizes the seat sees.
    auto next_card = [&pool, &random]() {
        if (!pool.empty()) {
            MatchCard card = pool.back();
            pool.pop_back();
            return card;
        }
        return MatchCard{static_cast<CardKind>(random.index(static_cast<int>(CardKind::Block) + 1)), false};
    };

    std::vector<MatchCard>& hidden_hand = setup.seats[other].hand;
    int other_cards = static_cast<int>(view.other_hand_size) + view.pending_draws[other];
    if (view.headquarters[other] == HeadquartersState::InHand && other_cards > 0) {
        hidden_hand.push_back(MatchCard{CardKind::Headquarters, false});
        --other_cards;
    }
    for (; other_cards > 0; --other_cards) hidden_hand.push_back(next_card());
    shuffle(hidden_hand, random);
    // The seat's own cards on their way are unseen too until they land.
    for (int n = 0; n < view.pending_draws[own]; ++n) setup.seats[own].hand.push_back(next_card());
    for (std::size_t n = 0; n < view.deck_size; ++n) setup.deck.push_back(next_card());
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
