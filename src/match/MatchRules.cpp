/*
 * Carries out the cards directly on the match's state, as a friend of Match. The prechecks change
 * nothing and return a reason or an empty text; the effects act on the seat or on the other one, 1
 * - seat. Where a card can be countered, countered() is asked once and before the effect, because
 * it uses up the defender's card. Random picks come from match.random_index(), so their number and
 * order matter when a recorded match is replayed.
 */
#include "match/MatchRules.h"

#include <algorithm>

#include "match/Match.h"

namespace {
// True for an empty hand too, since all_of holds when there is nothing to test. One obstacle that
// is not derived makes it false.
bool only_derived_obstacles(const SeatState& seat) {
    return std::all_of(seat.hand.begin(), seat.hand.end(),
                       [](const MatchCard& card) { return card.kind == CardKind::Obstacle && card.derived; });
}

bool revealed(const SeatState& seat) {
    return seat.headquarters == HeadquartersState::Revealed;
}
}  // namespace

std::string MatchRules::confuse_precheck(const Match& match, int seat) {
    return only_derived_obstacles(match.seat(1 - seat)) ? "对手无牌可偷" : "";
}

std::string MatchRules::heal_precheck(const Match& match, int seat) {
    return revealed(match.seat(seat)) ? "" : "自己的总部不是明牌";
}

std::string MatchRules::guerrilla_precheck(const Match& match, int seat) {
    return match._available_slots_for(1 - seat) == 0 ? "对手手牌已满" : "";
}

// A revealed 总部 is target enough: even against an empty hand the precheck passes, because
// discard() then destroys the 总部 instead of taking a card.
std::string MatchRules::discard_precheck(const Match& match, int seat) {
    const SeatState& target = match.seat(1 - seat);
    return only_derived_obstacles(target) && !revealed(target) ? "对手无牌可弃" : "";
}

void MatchRules::discard_random_hand_card(Match& match, int seat) {
    const int target = 1 - seat;
    const SeatState& defender = match.seats_[target];
    if (defender.hand.empty()) {
        match.log("目标无牌可弃。");
        return;
    }
    const int picked = static_cast<int>(match.random_index(defender.hand.size()));
    if (defender.hand[picked].kind == CardKind::Headquarters) {
        match.reveal_headquarters(target, defender.name + " 的【总部】成为明牌");
    } else {
        match.discard(target, picked, seat, false);
    }
}

void MatchRules::discard(Match& match, int seat) {
    const int target = 1 - seat;
    if (match.countered(target, CardKind::Discard)) return;
    SeatState& defender = match.seats_[target];
    // A revealed 总部 takes the hit in place of the hand, so no random pick is made.
    if (defender.headquarters == HeadquartersState::Revealed) {
        defender.headquarters = HeadquartersState::Destroyed;
        match.log(defender.name + " 的【总部】被摧毁");
        match.check_victory(target);
    } else {
        discard_random_hand_card(match, seat);
    }
}

// The cost is paid before the counter is asked for, so a countered raid still costs a card. A
// raider with nothing to give goes on all the same.
void MatchRules::raid(Match& match, int seat) {
    const int target = 1 - seat;
    {
        // The cost: a random card of the raider's own hand other than 总部.
        const SeatState& raider = match.seats_[seat];
        std::vector<int> candidates;
        for (int i = 0; i < static_cast<int>(raider.hand.size()); ++i) {
            if (raider.hand[i].kind != CardKind::Headquarters) candidates.push_back(i);
        }
        if (!candidates.empty()) {
            const int slot = candidates[match.random_index(candidates.size())];
            const std::string cost = raider.hand[slot].name();
            match.discard(seat, slot, seat, true);
            match.log(match.seats_[seat].name + " 为【奇袭】弃掉了自己的 " + cost);
        } else {
            match.log(raider.name + " 使用【奇袭】但没有其他手牌作为代价。");
        }
    }
    if (match.countered(target, CardKind::Raid)) return;
    match.log(match.seats_[seat].name + " 发动【奇袭】");
    // The hand is looked at afresh for each pick because the last one may have shrunk it. A pick
    // that lands on 总部 only reveals it but still uses up one of the two.
    for (int pick = 0; pick < 2; ++pick) {
        const SeatState& defender = match.seats_[target];
        if (defender.hand.empty()) {
            match.log("对手没有更多可弃的手牌了");
            break;
        }
        const int picked = static_cast<int>(match.random_index(defender.hand.size()));
        if (defender.hand[picked].kind == CardKind::Headquarters) {
            match.reveal_headquarters(target, defender.name + " 的【总部】因【奇袭】成为明牌。");
        } else {
            match.discard(target, picked, seat, false);
        }
    }
}

void MatchRules::supply_chain(Match& match, int seat) {
    if (match.countered(1 - seat, CardKind::SupplyChain)) return;
    const std::string& name = match.seats_[seat].name;
    int queued = 0;
    // A queued draw counts as a taken slot at once: with one slot free the first attempt draws,
    // the second stops and queued ends at 1. The deck check must come before the top card is
    // taken.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (match.deck_.empty()) {
            match.log(name + " 牌堆为空，无法抽牌。");
            break;
        }
        if (match._available_slots_for(seat) == 0) {
            match.log(name + " 的手牌已满，停止抽牌。");
            break;
        }
        match.queue_draw(seat, match.take_top_of_deck());
        ++queued;
    }
    if (queued > 0)
        match.log(name + " 使用【补给链】请求抽了 " + std::to_string(queued) + " 张牌（视觉队列）。");
}

void MatchRules::quick_supply(Match& match, int seat) {
    if (match.countered(1 - seat, CardKind::QuickSupply)) return;
    const std::string& name = match.seats_[seat].name;
    if (match.deck_.empty()) {
        match.log(name + " 牌堆为空，无法抽牌。");
        return;
    }
    if (match._available_slots_for(seat) == 0) {
        match.log(name + " 的手牌已满，无法抽牌。");
        return;
    }
    match.queue_draw(seat, match.take_top_of_deck());
    match.log(name + " 使用【及时补给】请求抽1张牌（视觉队列）。");
}

void MatchRules::heal(Match& match, int seat) {
    SeatState& player = match.seats_[seat];
    // The state and the card change together: InHand is set only when the card really goes into
    // the hand. With a full hand both stay as they were.
    if (static_cast<int>(player.hand.size()) < SeatState::HAND_LIMIT) {
        player.headquarters = HeadquartersState::InHand;
        player.hand.push_back(MatchCard{CardKind::Headquarters, false});
        match.log(player.name + " 使用【治疗】将【总部】回手。");
    } else {
        match.log(player.name + " 的手牌已满，【总部】无法回手。");
    }
}

void MatchRules::confuse(Match& match, int seat) {
    const int target = 1 - seat;
    SeatState& defender = match.seats_[target];
    if (defender.hand.empty()) {
        match.log("对手无牌可偷。");
        return;
    }
    const int picked = static_cast<int>(match.random_index(defender.hand.size()));
    SeatState& player = match.seats_[seat];
    // The pick has already been made, so a theft stopped by a full hand has still asked for a
    // random index; swapping the two steps could change later picks.
    if (match._available_slots_for(seat) == 0) {
        match.log(player.name + " 手牌已满，无法窃取牌。");
        return;
    }
    if (defender.hand[picked].kind == CardKind::Headquarters) {
        match.reveal_headquarters(target, defender.name + " 的【总部】因【混乱】被明牌。");
        return;
    }
    // Copied, derived mark included, before erase() moves the later cards down.
    const MatchCard stolen = defender.hand[picked];
    defender.hand.erase(defender.hand.begin() + picked);
    player.hand.push_back(stolen);
    match.log(player.name + " 窃取了对手的【" + stolen.name() + "】。");
}

void MatchRules::guerrilla(Match& match, int seat) {
    const int target = 1 - seat;
    int added = 0;
    for (int i = 0; i < 2; ++i) {
        // Asked again for each card: with one slot free, one obstacle goes in and added stays at
        // 1.
        if (match._available_slots_for(target) == 0) break;
        match.seats_[target].hand.push_back(MatchCard{CardKind::Obstacle, true});
        ++added;
    }
    const std::string& name = match.seats_[target].name;
    if (added > 0) {
        match.log(name + " 的手牌中加入了 " + std::to_string(added) + " 张【障碍】。");
    } else {
        match.log(name + " 的手牌已满，无法加入【障碍】。");
    }
}

void MatchRules::obstacle(Match& match, int seat) {
    // Uses up the whole turn's allowance at once, whatever the count was before.
    match.plays_ = Match::MAX_PLAYS_PER_TURN;
    match.log(match.seats_[seat].name + " 打出【障碍】，本回合无法再出牌。");
}
