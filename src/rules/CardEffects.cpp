/*
 * Carries out the card effects against the shared game state: hands, deck, log and the turn's play
 * count. An effect that hits the opponent takes game.wait_player as its target, picks a random
 * hand card where needed, and treats the Headquarters apart: it is revealed instead of being
 * discarded or stolen. Cards leave the hand through Player, while drawn cards leave the deck here
 * and are handed to the game's draw queue. Reveals and destruction end in check_victory(), called
 * once the new state is in place.
 */
#include "rules/CardEffects.h"

#include <algorithm>

#include "app/Random.h"
#include "game/Kestrava.h"
#include "rules/CardCatalogue.h"

// Keys must match the card names exactly. 总部 has no entry, so a lookup for it finds nothing.
std::map<std::string, EffectFunction> EFFECTS = {
    {"弃牌", effect_discard},          {"奇袭", effect_raid},   {"补给链", effect_supply_chain},
    {"及时补给", effect_quick_supply}, {"治疗", effect_heal},   {"混乱", effect_confuse},
    {"游击", effect_guerrilla},        {"抵抗", effect_resist}, {"阻断", effect_block},
    {"障碍", effect_obstacle},
};

namespace {
bool is_headquarters(const CardPtr& card) {
    return card->name == CardCatalogue::HEADQUARTERS;
}

// The hand must not be empty; callers test that first. Returns a shared pointer of its own, so the
// card outlives its removal from the hand.
CardPtr random_hand_card(const Player& player) {
    return player.hand[Random::index(player.hand.size())];
}

// Lays the target's Headquarters face up on the table: out of the hand, revealed.
void reveal_headquarters(Kestrava& game, Player& target, const std::string& line) {
    // The card object survives leaving the hand because `headquarters` still owns it. `face_up` is
    // set before check_victory(), which therefore runs on a Headquarters that is out of the hand
    // but revealed.
    target.remove(target.headquarters);
    target.headquarters->face_up = true;
    game.add_log_message(line);
    game.check_victory(target);
}

// The back of the vector is the top of the deck. Needs a deck that is not empty, as back() and
// pop_back() are undefined otherwise.
CardPtr take_top_of_deck(Kestrava& game) {
    CardPtr top = game.deck.back();
    game.deck.pop_back();
    return top;
}
}  // namespace

// Returns false only when the target holds no cards; revealing the Headquarters counts as success.
bool discard_random_hand_card(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    if (target.hand.empty()) {
        game.add_log_message("目标无牌可弃。");
        return false;
    }
    CardPtr picked = random_hand_card(target);
    if (is_headquarters(picked)) {
        reveal_headquarters(game, target, target.name + " 的【总部】成为明牌");
    } else {
        // `player` goes in as the discarder and the cost flag is false, so a 及时补给 lost here gives
        // its owner the derived cards because someone else took it.
        target.discard(picked, player, false, &game);
    }
    return true;
}

bool effect_discard(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    // A revealed Headquarters is hit before any hand card is considered. Clearing `face_up` leaves
    // it neither in the hand nor on the table when check_victory() runs.
    if (target.headquarters->face_up) {
        target.headquarters->face_up = false;
        game.add_log_message(target.name + " 的【总部】被摧毁");
        game.check_victory(target);
    } else {
        discard_random_hand_card(game, player);
    }
    return true;
}

bool effect_raid(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    game.add_log_message(player.name + " 发动【奇袭】");
    // Emptiness is tested before each pick, since the first may take the last card. The hand can
    // also grow in between: if the only card was a 及时补给, discarding it adds two derived ones, and
    // the second pick falls on one of those.
    for (int pick = 0; pick < 2; ++pick) {
        if (target.hand.empty()) {
            game.add_log_message("对手没有更多可弃的手牌了");
            break;
        }
        CardPtr picked = random_hand_card(target);
        if (is_headquarters(picked)) {
            reveal_headquarters(game, target, target.name + " 的【总部】因【奇袭】成为明牌。");
        } else {
            target.discard(picked, player, false, &game);
        }
    }
    return true;
}

bool effect_supply_chain(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    // The counter is spent before deck or hand is looked at, so it is used up even if no card
    // could have been drawn.
    if (target.consume_first(CardCatalogue::BLOCK)) {
        game.add_log_message(target.name + " 的【阻断】生效，反制了【补给链】的抽牌");
        return true;
    }
    int queued = 0;
    // Both limits are checked again for each card. With one card left in the deck, the first pass
    // queues it, the second logs the empty deck, and `queued` stays 1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (game.deck.empty()) {
            game.add_log_message(player.name + " 牌堆为空，无法抽牌。");
            break;
        }
        if (game._available_slots_for(player) == 0) {
            game.add_log_message(player.name + " 的手牌已满，停止抽牌。");
            break;
        }
        game.queue_draw_animation(player, take_top_of_deck(game));
        ++queued;
    }
    if (queued > 0) {
        game.add_log_message(player.name + " 使用【补给链】请求抽了 " + std::to_string(queued) +
                             " 张牌（视觉队列）。");
    }
    return true;
}

bool effect_quick_supply(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    if (target.consume_first(CardCatalogue::BLOCK)) {
        game.add_log_message(target.name + " 的【阻断】生效，反制了【及时补给】的抽牌");
        return true;
    }
    if (game.deck.empty()) {
        game.add_log_message(player.name + " 牌堆为空，无法抽牌。");
        return false;
    }
    // Checked before the deck is touched: a card popped without a free slot would be in neither
    // the deck nor a hand.
    if (game._available_slots_for(player) == 0) {
        game.add_log_message(player.name + " 的手牌已满，无法抽牌。");
        return false;
    }
    game.queue_draw_animation(player, take_top_of_deck(game));
    game.add_log_message(player.name + " 使用【及时补给】请求抽1张牌（视觉队列）。");
    return true;
}

bool effect_heal(Kestrava& game, Player& player) {
    // push_back() bypasses the limit in Player::draw(), so the limit is tested here. The same
    // Headquarters object returns to the hand, which keeps comparisons by identity working.
    if (static_cast<int>(player.hand.size()) < Player::HAND_LIMIT) {
        player.headquarters->face_up = false;
        player.hand.push_back(player.headquarters);
        game.add_log_message(player.name + " 使用【治疗】将【总部】回手。");
    } else {
        game.add_log_message(player.name + " 的手牌已满，【总部】无法回手。");
    }
    return true;
}

bool effect_confuse(Kestrava& game, Player& player) {
    Player& target = *game.wait_player;
    if (target.hand.empty()) {
        game.add_log_message("对手无牌可偷。");
        return false;
    }
    CardPtr picked = random_hand_card(target);
    // Room is required even if the pick is the Headquarters, which would only be revealed: a full
    // hand ends the effect before that.
    if (game._available_slots_for(player) == 0) {
        game.add_log_message(player.name + " 手牌已满，无法窃取牌。");
        return false;
    }
    if (is_headquarters(picked)) {
        reveal_headquarters(game, target, target.name + " 的【总部】因【混乱】被明牌。");
        return true;
    }
    target.remove(picked);
    player.hand.push_back(picked);
    game.add_log_message(player.name + " 窃取了对手的【" + picked->name + "】。");
    return true;
}

bool effect_guerrilla(Kestrava& game, Player& /*player*/) {
    Player& target = *game.wait_player;
    int added = 0;
    for (int i = 0; i < 2; ++i) {
        // With four cards in hand and one slot free, one obstacle joins and the second pass stops,
        // so the log reports 1.
        if (game._available_slots_for(target) == 0) break;
        // Marked as derived and given no effect pointer; what it does is registered under its name
        // in EFFECTS.
        auto obstacle = std::make_shared<Card>(CardCatalogue::OBSTACLE, nullptr, "active", true);
        obstacle->image = game.cached_image(CardCatalogue::OBSTACLE);
        target.hand.push_back(std::move(obstacle));
        ++added;
    }
    if (added > 0) {
        game.add_log_message(target.name + " 的手牌中加入了 " + std::to_string(added) + " 张【障碍】。");
    } else {
        game.add_log_message(target.name + " 的手牌已满，无法加入【障碍】。");
    }
    return true;
}

// Nothing to do when played. The same holds for effect_block(), whose card works by being consumed
// from the hand in the two draw effects.
bool effect_resist(Kestrava& /*game*/, Player& /*player*/) {
    return true;
}

bool effect_block(Kestrava& /*game*/, Player& /*player*/) {
    return true;
}

bool effect_obstacle(Kestrava& game, Player& player) {
    // Raises the count of played cards straight to the maximum, which spends whatever plays were
    // left in the turn.
    game.cards_played_this_turn = game.max_cards_per_turn;
    game.add_log_message(player.name + " 打出【障碍】，本回合无法再出牌。");
    return true;
}
