#include "view/TableSnapshot.h"

#include <algorithm>

#include "game/Kestrava.h"
#include "view/GameUI.h"

namespace {
TableSnapshot::HeadquartersLook headquarters_of(const Player& owner) {
    TableSnapshot::HeadquartersLook look;
    look.owner = owner.name;
    const CardPtr& hq = owner.headquarters;
    look.revealed = hq && hq->face_up && !owner.holds(hq);
    if (look.revealed) look.image = hq->image;
    return look;
}
}  // namespace

TableSnapshot::CardLook TableSnapshot::CardLook::of(const Card& card) {
    return CardLook{card.name, card.description, card.derived, card.face_up, card.image};
}

TableSnapshot TableSnapshot::of(const GameUI& view) {
    const Kestrava& game = view.game;
    TableSnapshot s;
    s.background_image = view.background_image;
    s.deck_image = view.deck_image;
    s.card_back_image = view.card_back_image;
    s.font = view.font;
    s.small_font = view.small_font;
    s.victory_font = view.victory_font;
    s.log_area_rect = view.log_area_rect;
    s.max_log_lines = view.max_log_lines;
    s.game_over = game.game_over;
    s.winner = game.winner;
    s.current_name = game.current_player->name;
    s.hand.reserve(game.current_player->hand.size());
    for (const CardPtr& card : game.current_player->hand) s.hand.push_back(CardLook::of(*card));
    s.waiting_hand_size = game.wait_player->hand.size();
    s.own_headquarters = headquarters_of(*game.current_player);
    s.opponent_headquarters = headquarters_of(*game.wait_player);
    s.cards_played_this_turn = game.cards_played_this_turn;
    s.max_cards_per_turn = game.max_cards_per_turn;
    s.deck_size = game.deck.size();
    s.animating = game.is_animating();
    s.mulligan_phase = game.mulligan_phase;
    const auto done = game.mulligan_done.find(game.current_player->name);
    s.mulligan_done = done != game.mulligan_done.end() && done->second;
    s.selected_cards = game.selected_cards;
    s.end_turn_btn_rect = game.end_turn_btn_rect;
    s.confirm_mulligan_btn_rect = game.confirm_mulligan_btn_rect;
    const std::size_t shown =
        std::min(game.log_messages.size(), static_cast<std::size_t>(std::max(0, view.max_log_lines)));
    s.log_tail.assign(game.log_messages.end() - static_cast<std::ptrdiff_t>(shown), game.log_messages.end());
    return s;
}
