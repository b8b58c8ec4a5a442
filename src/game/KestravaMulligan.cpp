// The mulligan: before the first turn each player in turn may send any non-Headquarters cards
// back into the deck and draw as many new ones.
#include <algorithm>

#include "app/BoardGeometry.h"
#include "app/Random.h"
#include "game/Kestrava.h"
#include "rules/CardCatalogue.h"

// Clicks by the current player collect hand indices in selected_cards, where a second click takes
// a card out again, until the confirm button is hit. confirm_mulligan then exchanges those cards
// through the deck, marks the player done and either hands over to the other player or opens the
// first turn. Done marks are kept by player name, so the two names have to differ.
void Kestrava::handle_mulligan_click(Point pos) {
    if (mulligan_done[current_player->name]) return;
    if (confirm_mulligan_btn_rect.contains(pos.x, pos.y)) {
        confirm_mulligan();
        return;
    }
    const auto& hand = current_player->hand;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
        if (hand[i]->name == CardCatalogue::HEADQUARTERS) continue;
        if (BoardGeometry::bottom_slot(i).contains(pos.x, pos.y)) {
            if (!selected_cards.erase(i)) selected_cards.insert(i);
            return;
        }
    }
}

void Kestrava::confirm_mulligan() {
    Player& player = *current_player;
    int returned = 0;
    // Highest index first, since each erase shifts the later cards down: with 1 and 3 chosen,
    // removing 1 first would leave the old card 3 at index 2.
    for (auto index = selected_cards.rbegin(); index != selected_cards.rend(); ++index) {
        int i = *index;
        if (i < 0 || i >= static_cast<int>(player.hand.size())) continue;
        if (player.hand[i]->name == CardCatalogue::HEADQUARTERS) continue;
        deck.push_back(player.hand[i]);
        player.hand.erase(player.hand.begin() + i);
        ++returned;
    }

    if (returned > 0) {
        // The returned cards lie at the back, the end that is drawn from, so without the shuffle
        // the player would get the same ones again.
        std::shuffle(deck.begin(), deck.end(), Random::engine());
        for (int k = 0; k < returned && !deck.empty(); ++k) {
            CardPtr top = deck.back();
            deck.pop_back();
            player.draw(top);
        }
        play_sfx("shuffle");
        add_log_message(player.name + " 置换了 " + std::to_string(returned) + " 张手牌");
    } else {
        add_log_message(player.name + " 未选择有效手牌进行置换");
    }

    mulligan_done[player.name] = true;
    selected_cards.clear();

    bool everyone_done = std::all_of(players.begin(), players.end(),
                                     [this](const auto& seat) { return mulligan_done[seat->name]; });
    if (everyone_done) {
        mulligan_phase = false;
        // The mulligan has swapped the seats on the way, so both are set outright and players[0]
        // takes the first turn.
        current_player = players[0].get();
        wait_player = players[1].get();
        add_log_message("所有玩家完成手牌置换，游戏正式开始！");
        add_log_message("--- " + current_player->name + "的回合 ---");
    } else {
        std::swap(current_player, wait_player);
        add_log_message("轮到 " + current_player->name + " 进行手牌置换");
    }
}
