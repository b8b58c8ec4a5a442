#include "ai/SeatMemory.h"

#include <algorithm>
#include <bit>

#include "ai/RuleOfThumb.h"

namespace {
std::uint16_t bit(CardKind kind) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(kind));
}

// The cards of `cards` other than the Headquarters, which the seat views track by its state.
std::vector<MatchCard> without_headquarters(const std::vector<MatchCard>& cards) {
    std::vector<MatchCard> rest;
    for (const MatchCard& card : cards)
        if (card.kind != CardKind::Headquarters) rest.push_back(card);
    return rest;
}

// Removes one card equal to `card` from `cards`; false when there is none.
bool take(std::vector<MatchCard>& cards, const MatchCard& card) {
    auto found = std::find(cards.begin(), cards.end(), card);
    if (found == cards.end()) return false;
    cards.erase(found);
    return true;
}

// `from` less the cards of `less` (as multisets).
std::vector<MatchCard> minus(std::vector<MatchCard> from, const std::vector<MatchCard>& less) {
    for (const MatchCard& card : less) take(from, card);
    return from;
}

std::vector<MatchCard> tail(const std::vector<MatchCard>& cards, std::size_t from) {
    if (from >= cards.size()) return {};
    return std::vector<MatchCard>(cards.begin() + static_cast<std::ptrdiff_t>(from), cards.end());
}

bool same_position(const SeatView& a, const SeatView& b) {
    return a.seat == b.seat && a.own_hand == b.own_hand && a.other_hand_size == b.other_hand_size &&
           a.headquarters == b.headquarters && a.pending_draws == b.pending_draws &&
           a.deck_size == b.deck_size && a.played_pile.size() == b.played_pile.size() &&
           a.out_of_game.size() == b.out_of_game.size() && a.phase == b.phase &&
           a.current_seat == b.current_seat && a.turn == b.turn && a.plays_this_turn == b.plays_this_turn &&
           a.mulligan_done == b.mulligan_done;
}

int hidden_count(const SeatView& view) {
    const int other = 1 - view.seat;
    const int headquarters = view.headquarters[other] == HeadquartersState::InHand ? 1 : 0;
    return std::max(0, static_cast<int>(view.other_hand_size) - headquarters + view.pending_draws[other]);
}
}  // namespace

std::uint16_t SeatMemory::any_kind() {
    std::uint16_t kinds = 0;
    for (const CardKindInfo& row : CardKinds::all())
        if (row.deck_count > 0) kinds |= bit(row.kind);
    return kinds;
}

bool SeatMemory::describes(const SeatView& view) const {
    return started_ && last_.seat == view.seat && last_.turn == view.turn &&
           static_cast<int>(known_.size() + hidden_.size()) == hidden_count(view);
}

void SeatMemory::observe(const SeatView& view) {
    if (started_ && same_position(last_, view)) return;
    const bool fresh = !started_ || view.seat != last_.seat || view.turn < last_.turn ||
                       view.played_pile.size() < last_.played_pile.size() ||
                       view.out_of_game.size() < last_.out_of_game.size();
    if (fresh) {
        start(view);
    } else {
        step(last_, view);
    }
    last_ = view;
    last_.log.clear();
    ++views_;
}

void SeatMemory::start(const SeatView& view) {
    started_ = true;
    views_ = 0;
    known_.clear();
    hidden_.assign(static_cast<std::size_t>(hidden_count(view)), HiddenCard{any_kind(), false});
}

void SeatMemory::step(const SeatView& before, const SeatView& after) {
    const int own = after.seat;
    const int other = 1 - own;
    // A mulligan sends cards back and deals new ones: nothing learnt before it holds.
    if (before.phase == MatchPhase::Mulligan) {
        if (before.mulligan_done[other] != after.mulligan_done[other]) {
            known_.clear();
            hidden_.clear();
        }
        settle(after, 0);
        return;
    }
    const int mover = before.current_seat;
    const std::vector<MatchCard> played = tail(after.played_pile, before.played_pile.size());
    const std::vector<MatchCard> gone = tail(after.out_of_game, before.out_of_game.size());
    const std::vector<MatchCard> own_before = without_headquarters(before.own_hand);
    const std::vector<MatchCard> own_after = without_headquarters(after.own_hand);
    const std::vector<MatchCard> own_lost = minus(own_before, own_after);
    const std::vector<MatchCard> own_gained = minus(own_after, own_before);

    // What left this seat's hand other than by its own play went out of the game or was taken.
    std::vector<MatchCard> own_out_or_taken = mover == own ? minus(own_lost, played) : own_lost;
    std::vector<MatchCard> other_gone = gone;
    std::vector<MatchCard> taken_from_own;
    for (const MatchCard& card : own_out_or_taken)
        if (!take(other_gone, card)) taken_from_own.push_back(card);

    int derived_supplies = 0;
    for (const MatchCard& card : other_gone) {
        remove_from_other(card);
        if (card.kind == CardKind::QuickSupply) derived_supplies += 2;
    }

    if (mover == own) {
        for (const MatchCard& card : played) {
            const bool resisted = std::any_of(other_gone.begin(), other_gone.end(),
                                              [](const MatchCard& c) { return c.kind == CardKind::Resist; });
            const bool blocked = std::any_of(other_gone.begin(), other_gone.end(),
                                             [](const MatchCard& c) { return c.kind == CardKind::Block; });
            if ((card.kind == CardKind::Discard || card.kind == CardKind::Raid) && !resisted)
                exclude(CardKind::Resist);
            if ((card.kind == CardKind::SupplyChain || card.kind == CardKind::QuickSupply) && !blocked)
                exclude(CardKind::Block);
            if (card.kind == CardKind::Confuse && after.headquarters[other] == before.headquarters[other] &&
                !own_gained.empty())
                remove_from_other(own_gained.front());
            if (card.kind == CardKind::Guerrilla) {
                const int added =
                    static_cast<int>(after.other_hand_size) - static_cast<int>(before.other_hand_size);
                for (int n = 0; n < added; ++n) known_.push_back(MatchCard{CardKind::Obstacle, true});
            }
        }
    } else {
        const RuleOfThumb::Weights& rules = RuleOfThumb::classic_weights();
        for (const MatchCard& card : played) {
            remove_from_other(card);
            // It played this card: what it kept is likely not rated above it.
            const int rating = RuleOfThumb::priority(rules, card.kind,
                                                     before.headquarters[own] == HeadquartersState::Revealed,
                                                     before.other_hand_size, before.deck_size);
            if (rating > 0) {
                const std::uint16_t unlikely = rated_above(before, rating);
                for (HiddenCard& hidden : hidden_) hidden.unlikely |= unlikely;
            }
        }
        // What the other seat took from this hand it now holds, face known.
        for (const MatchCard& card : taken_from_own) known_.push_back(card);
        // It ended its turn with plays left: what it kept, it most likely could not play.
        if (played.empty() && after.current_seat == own && after.turn > before.turn &&
            before.plays_this_turn < before.max_plays_per_turn) {
            const std::uint16_t unlikely = rated_above(before, 0);
            for (HiddenCard& hidden : hidden_) hidden.unlikely |= unlikely;
        }
    }
    settle(after, derived_supplies);
}

void SeatMemory::remove_from_other(const MatchCard& card) {
    if (take(known_, card)) return;
    if (hidden_.empty()) return;
    // The card for which this kind was not unlikely goes first; among those, the card with the fewest
    // possible kinds goes, which keeps what remains no narrower than the truth.
    int best = -1;
    int best_score = 1 << 30;
    for (int i = 0; i < static_cast<int>(hidden_.size()); ++i) {
        if (!(hidden_[i].kinds & bit(card.kind))) continue;
        const int score = std::popcount(hidden_[i].kinds) + (hidden_[i].unlikely & bit(card.kind) ? 16 : 0);
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    }
    if (best < 0) {
        // The memory lost track (views skipped); drop the narrowest card.
        best = 0;
        for (int i = 1; i < static_cast<int>(hidden_.size()); ++i)
            if (std::popcount(hidden_[i].kinds) < std::popcount(hidden_[best].kinds)) best = i;
    }
    hidden_.erase(hidden_.begin() + best);
}

std::uint16_t SeatMemory::rated_above(const SeatView& before, int rating) {
    const int own = before.seat;
    const int other = 1 - own;
    const RuleOfThumb::Weights& rules = RuleOfThumb::classic_weights();
    // What the other seat could play then: a Heal only with its Headquarters face up, a 游击
    // only with room in this hand, a Discard or a 混乱 only with something here to take.
    bool something_to_take = false;
    for (const MatchCard& card : before.own_hand)
        something_to_take = something_to_take || !(card.kind == CardKind::Obstacle && card.derived);
    const bool room_here =
        static_cast<int>(before.own_hand.size()) + before.pending_draws[own] < SeatState::HAND_LIMIT;
    std::uint16_t kinds = 0;
    for (const CardKindInfo& row : CardKinds::all()) {
        if (row.deck_count == 0 || !row.playable) continue;
        if (row.kind == CardKind::Heal && before.headquarters[other] != HeadquartersState::Revealed) continue;
        if (row.kind == CardKind::Guerrilla && !room_here) continue;
        if (row.kind == CardKind::Confuse && !something_to_take) continue;
        if (row.kind == CardKind::Discard && !something_to_take &&
            before.headquarters[own] != HeadquartersState::Revealed)
            continue;
        if (RuleOfThumb::priority(rules, row.kind, before.headquarters[own] == HeadquartersState::Revealed,
                                  before.other_hand_size, before.deck_size) > rating)
            kinds |= bit(row.kind);
    }
    return kinds;
}

void SeatMemory::exclude(CardKind kind) {
    for (HiddenCard& card : hidden_) {
        const std::uint16_t narrowed = card.kinds & static_cast<std::uint16_t>(~bit(kind));
        if (narrowed) card.kinds = narrowed;
    }
}

void SeatMemory::settle(const SeatView& view, int derived_supplies) {
    int missing = hidden_count(view) - static_cast<int>(known_.size() + hidden_.size());
    for (; missing > 0 && derived_supplies > 0; --missing, --derived_supplies)
        known_.push_back(MatchCard{CardKind::QuickSupply, true});
    for (; missing > 0; --missing) hidden_.push_back(HiddenCard{any_kind(), false});
    // Too many cards: the ones that say least go first.
    while (missing < 0 && !hidden_.empty()) {
        auto widest =
            std::max_element(hidden_.begin(), hidden_.end(), [](const HiddenCard& a, const HiddenCard& b) {
                return std::popcount(a.kinds) < std::popcount(b.kinds);
            });
        hidden_.erase(widest);
        ++missing;
    }
    for (; missing < 0 && !known_.empty(); ++missing) known_.pop_back();
}
