#include "ai/RuleOfThumb.h"

namespace {
// How much the rules of thumb want to play a kind now; 0 never.
int priority(CardKind kind, bool other_hq_revealed, std::size_t hand_size, std::size_t deck_size) {
    switch (kind) {
        case CardKind::Discard:
            return other_hq_revealed ? 100 : 50;
        case CardKind::Heal:
            return 90;
        case CardKind::SupplyChain:
            return hand_size <= 3 && deck_size > 0 ? 80 : 20;
        case CardKind::Confuse:
            return 70;
        case CardKind::Raid:
            return 60;
        case CardKind::QuickSupply:
            return hand_size <= 4 && deck_size > 0 ? 40 : 15;
        case CardKind::Guerrilla:
            return 30;
        case CardKind::Obstacle:
            return 5;
        default:
            return 0;
    }
}

bool sent_back_in_mulligan(CardKind kind) {
    return kind == CardKind::Heal || kind == CardKind::Block;
}
}  // namespace

Move RuleOfThumb::choose(const SeatView& view, const std::vector<Move>& legal) {
    const int other = 1 - view.seat;
    return choose(Situation{view.seat, view.phase, view.own_hand, view.mulligan_selection,
                            view.headquarters[other] == HeadquartersState::Revealed, view.deck_size},
                  legal);
}

Move RuleOfThumb::choose(const Match& match, const std::vector<Move>& legal) {
    const int seat = match.current_seat();
    return choose(
        Situation{seat, match.phase(), match.seat(seat).hand, match.mulligan_selection(),
                  match.seat(1 - seat).headquarters == HeadquartersState::Revealed, match.deck().size()},
        legal);
}

Move RuleOfThumb::choose(const Situation& situation, const std::vector<Move>& legal) {
    const int seat = situation.seat;
    if (situation.phase == MatchPhase::Mulligan) {
        // One toggle at a time until the selection is the wanted one, then the confirmation.
        for (int slot = 0; slot < static_cast<int>(situation.hand.size()); ++slot) {
            const CardKind kind = situation.hand[slot].kind;
            const bool wanted = kind != CardKind::Headquarters && sent_back_in_mulligan(kind);
            if (wanted != situation.selection.contains(slot)) return Move::toggle(seat, slot);
        }
        return Move::confirm(seat);
    }
    Move best = Move::end_turn(seat);
    int best_priority = 0;
    for (const Move& move : legal) {
        if (move.type != Move::Type::Play || move.slot >= static_cast<int>(situation.hand.size())) continue;
        const int value = priority(situation.hand[move.slot].kind, situation.other_hq_revealed,
                                   situation.hand.size(), situation.deck_size);
        if (value > best_priority) {
            best = move;
            best_priority = value;
        }
    }
    return best;
}
