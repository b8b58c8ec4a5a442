// Turn flow: the hand click, the steps common to every play (refusals, pre-checks, the play
// animation, Raid's cost, the Resist counter, the effect, the play count), the end of a turn
// with its draw, and the victory test.
#include <algorithm>
#include <exception>

#include "app/BoardGeometry.h"
#include "app/Console.h"
#include "app/Random.h"
#include "game/Kestrava.h"
#include "rules/CardCatalogue.h"
#include "rules/CardEffects.h"

namespace {
// Also true for an empty hand, since all_of over no cards is true.
bool only_derived_obstacles(const Player& player) {
    return std::all_of(player.hand.begin(), player.hand.end(), [](const CardPtr& card) {
        return card->name == CardCatalogue::OBSTACLE && card->derived;
    });
}

// The reason a play of `card` cannot go ahead, or an empty text when it can.
std::string precheck_failure(Kestrava& game, const Card& card) {
    const Player& target = *game.wait_player;
    if (card.name == "混乱" && only_derived_obstacles(target)) return "对手无牌可偷";
    if (card.name == "治疗" && !game.current_player->headquarters->face_up) return "自己的总部不是明牌";
    if (card.name == "游击" && game._available_slots_for(target) == 0) return "对手手牌已满";
    // A face-up headquarters keeps this card playable even against a hand of nothing but derived
    // obstacles.
    if (card.name == "弃牌" && only_derived_obstacles(target) && !target.headquarters->face_up)
        return "对手无牌可弃";
    return {};
}

}  // namespace

void Kestrava::handle_card_click(Point pos) {
    const auto& hand = current_player->hand;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
        if (!BoardGeometry::bottom_slot(i).contains(pos.x, pos.y)) continue;
        // This copy keeps the card alive while use_card erases its entry from the hand; a
        // reference into the hand would not survive that.
        CardPtr card = hand[i];
        if (PASSIVE_CARDS.contains(card->name)) {
            add_log_message("【" + card->name + "】是被动牌，不能主动使用。");
        } else {
            use_card(card);
        }
        return;
    }
}

void Kestrava::use_card(const CardPtr& card) {
    if (card->name == CardCatalogue::HEADQUARTERS) {
        add_log_message("【总部】牌不能主动使用");
        return;
    }
    Player& player = *current_player;
    Player& defender = *wait_player;
    add_log_message(player.name + " 打出了【" + card->name + "】");

    // A refusal returns before the hand, the discard pile or the play count is touched, so the
    // player keeps both the card and the play.
    std::string failure = precheck_failure(*this, *card);
    if (!failure.empty()) {
        add_log_message("使用失败：" + failure + "。");
        return;
    }

    Point start{100, 100};
    int index = player.index_of(card);
    // The card leaves the hand before its effect runs, so Raid's random cost cannot be the card
    // being played. A card not found in the hand is not added to the discard pile, and its
    // animation starts at 100, 100.
    if (index >= 0) {
        start = Point{BoardGeometry::slot_x(index), BoardGeometry::hand_y};
        player.hand.erase(player.hand.begin() + index);
        discard_pile.push_back(card);
    }
    queue_play_animation(player, card, start);
    play_sfx("play");

    auto run_effect = [this, &player](const std::string& name) {
        auto entry = EFFECTS.find(name);
        // A name without an effect does nothing, and an exception becomes a log line, so either
        // way the play still reaches the count at the end.
        if (entry == EFFECTS.end() || !entry->second) return;
        try {
            entry->second(*this, player);
        } catch (const std::exception& error) {
            add_log_message("执行 " + name + " 效果时发生错误: " + error.what());
        } catch (...) {
            add_log_message("执行 " + name + " 效果时发生错误: 未知错误");
        }
    };

    if (card->name == "奇袭") {
        std::vector<CardPtr> candidates;
        std::copy_if(player.hand.begin(), player.hand.end(), std::back_inserter(candidates),
                     [](const CardPtr& held) { return held->name != CardCatalogue::HEADQUARTERS; });
        if (!candidates.empty()) {
            CardPtr cost = candidates[Random::index(candidates.size())];
            player.discard(cost, player, true, this);
            add_log_message(player.name + " 为【奇袭】弃掉了自己的 " + cost->name);
        } else {
            add_log_message(player.name + " 使用【奇袭】但没有其他手牌作为代价。");
        }
        // The cost is already paid at this point, so a Resist stops the effect but does not bring
        // the discarded card back.
        if (defender.consume_first(CardCatalogue::RESIST)) {
            add_log_message(defender.name + " 的【抵抗】生效，反制了【奇袭】");
        } else {
            run_effect(card->name);
        }
    } else if (card->name == "弃牌") {
        if (defender.consume_first(CardCatalogue::RESIST)) {
            add_log_message(defender.name + " 的【抵抗】生效，反制了【弃牌】");
        } else {
            run_effect(card->name);
        }
    } else {
        run_effect(card->name);
    }

    // A countered play counts as well; obstacles use up no play.
    if (card->name != CardCatalogue::OBSTACLE) ++cards_played_this_turn;
}

// The swap comes before the draw, so the card goes to the player whose turn begins. A call during
// an animation or after the match is decided changes nothing.
void Kestrava::end_turn() {
    if (game_over || is_animating()) return;
    add_log_message(current_player->name + " 结束了回合。");
    std::swap(current_player, wait_player);
    start_draw_animation(*current_player);
    cards_played_this_turn = 0;
    ++turn_count;
    add_log_message("--- " + current_player->name + "的回合 ---");
}

// Draws from the back of the deck. With an empty deck or a full hand no card is taken and the turn
// goes on without one; otherwise the card leaves the deck at once and is handed to the animation.
void Kestrava::start_draw_animation(Player& player) {
    if (deck.empty()) return;
    if (_available_slots_for(player) == 0) return;
    CardPtr top = deck.back();
    deck.pop_back();
    queue_draw_animation(player, top);
}

// Compares addresses, so it needs one of the two seated objects, not a copy.
Player& Kestrava::other_player(const Player& player) {
    return &player == current_player ? *wait_player : *current_player;
}

void Kestrava::check_victory(Player& player_who_lost_hq) {
    const CardPtr& headquarters = player_who_lost_hq.headquarters;
    // The match is lost only when the headquarters is both out of the hand and face down.
    if (player_who_lost_hq.holds(headquarters) || headquarters->face_up) return;
    Player& victor = other_player(player_who_lost_hq);
    winner = victor.name;
    game_over = true;
    std::string line = "恭喜" + victor.name + "获胜!";
    add_log_message(line);
    play_sfx("victory");
    Console::print(line);
}
