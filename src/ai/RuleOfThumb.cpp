#include "ai/RuleOfThumb.h"

int RuleOfThumb::priority(const Weights& w, CardKind kind, bool other_hq_revealed, std::size_t hand_size,
                          std::size_t deck_size) {
    const int held = static_cast<int>(hand_size);
    switch (kind) {
        case CardKind::Discard:
            return other_hq_revealed ? w.discard_revealed : w.discard_hidden;
        case CardKind::Heal:
            return w.heal;
        case CardKind::SupplyChain:
            return held <= w.supply_chain_short_hand && deck_size > 0 ? w.supply_chain_short : w.supply_chain;
        case CardKind::Confuse:
            return w.confuse;
        case CardKind::Raid:
            return w.raid;
        case CardKind::QuickSupply:
            return held <= w.quick_supply_short_hand && deck_size > 0 ? w.quick_supply_short : w.quick_supply;
        case CardKind::Guerrilla:
            return w.guerrilla;
        case CardKind::Obstacle:
            return w.obstacle;
        default:
            return 0;
    }
}

const RuleOfThumb::Weights& RuleOfThumb::classic_weights() {
    static const Weights weights;
    return weights;
}

const RuleOfThumb::Weights& RuleOfThumb::playout_weights() {
    // Found by changing one weight at a time and keeping what won more of 20,000 matches against
    // the classic weights (0.54 of them in the end): Obstacles are kept as cover for the
    // Headquarters, 补给链 is played with four cards in hand and otherwise before 及时补给, and 游击,
    // which fills the other hand with cover, goes back in the mulligan.
    static const Weights weights = [] {
        Weights w;
        w.obstacle = 0;
        w.supply_chain = 45;
        w.supply_chain_short_hand = 4;
        w.mulligan_kinds |= 1u << static_cast<unsigned>(CardKind::Guerrilla);
        return w;
    }();
    return weights;
}

Move RuleOfThumb::choose(const SeatView& view, const std::vector<Move>& legal) {
    const int other = 1 - view.seat;
    return choose(Situation{view.seat, view.phase, view.own_hand, view.mulligan_selection,
                            view.headquarters[other] == HeadquartersState::Revealed, view.deck_size},
                  legal, Weights{});
}

Move RuleOfThumb::choose(const Match& match, const std::vector<Move>& legal) {
    return choose(match, legal, Weights{});
}

Move RuleOfThumb::choose(const Match& match, const std::vector<Move>& legal, const Weights& weights) {
    const int seat = match.current_seat();
    return choose(
        Situation{seat, match.phase(), match.seat(seat).hand, match.mulligan_selection(),
                  match.seat(1 - seat).headquarters == HeadquartersState::Revealed, match.deck().size()},
        legal, weights);
}

Move RuleOfThumb::choose(const Situation& situation, const std::vector<Move>& legal, const Weights& weights) {
    const int seat = situation.seat;
    if (situation.phase == MatchPhase::Mulligan) {
        // One toggle at a time until the selection is the wanted one, then the confirmation.
        for (int slot = 0; slot < static_cast<int>(situation.hand.size()); ++slot) {
            const CardKind kind = situation.hand[slot].kind;
            const bool wanted = kind != CardKind::Headquarters &&
                                (weights.mulligan_kinds & (1u << static_cast<unsigned>(kind))) != 0;
            if (wanted != situation.selection.contains(slot)) return Move::toggle(seat, slot);
        }
        return Move::confirm(seat);
    }
    Move best = Move::end_turn(seat);
    int best_priority = 0;
    for (const Move& move : legal) {
        if (move.type != Move::Type::Play || move.slot >= static_cast<int>(situation.hand.size())) continue;
        const int value = priority(weights, situation.hand[move.slot].kind, situation.other_hq_revealed,
                                   situation.hand.size(), situation.deck_size);
        if (value > best_priority) {
            best = move;
            best_priority = value;
        }
    }
    return best;
}
