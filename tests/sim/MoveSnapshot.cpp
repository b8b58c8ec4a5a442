#include "sim/MoveSnapshot.h"

#include <algorithm>

#include "app/BoardGeometry.h"
#include "game/Kestrava.h"
#include "view/GameUI.h"

namespace {
bool on_occupied_slot(const Kestrava& game, int x, int y) {
    for (int i = 0; i < static_cast<int>(game.current_player->hand.size()); ++i) {
        if (BoardGeometry::bottom_slot(i).contains(x, y)) return true;
    }
    for (int k = 0; k < static_cast<int>(game.wait_player->hand.size()); ++k) {
        if (BoardGeometry::top_slot(k).contains(x, y)) return true;
    }
    return false;
}

bool is_music_line(const std::string& line) {
    return line == "背景音乐已暂停" || line == "背景音乐已继续" || line.rfind("背景音乐音量设为 ", 0) == 0;
}

// The lines appended to `before` to give `after`, for a log that keeps only its newest entries:
// the smallest count of new lines that makes the two agree where they overlap.
std::vector<std::string> appended_lines(const std::deque<std::string>& before,
                                        const std::deque<std::string>& after) {
    const std::size_t grown = after.size() >= before.size() ? after.size() - before.size() : 0;
    for (std::size_t added = grown; added <= after.size(); ++added) {
        const std::size_t kept = after.size() - added;
        if (kept > before.size()) continue;
        if (std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(kept),
                       before.end() - static_cast<std::ptrdiff_t>(kept))) {
            return {after.begin() + static_cast<std::ptrdiff_t>(kept), after.end()};
        }
    }
    return {after.begin(), after.end()};
}
}  // namespace

MoveSnapshot MoveSnapshot::capture(const Kestrava& game) {
    MoveSnapshot snapshot;
    snapshot.mulligan_phase = game.mulligan_phase;
    snapshot.mulligan_done = game.mulligan_done;
    snapshot.selected_cards = game.selected_cards;
    snapshot.current_player = game.current_player;
    snapshot.turn_count = game.turn_count;
    snapshot.cards_played_this_turn = game.cards_played_this_turn;
    snapshot.game_over = game.game_over;
    for (const auto& player : game.players) {
        std::vector<const Card*> hand;
        for (const auto& card : player->hand) hand.push_back(card.get());
        snapshot.hands.push_back(std::move(hand));
        snapshot.headquarters_face_up.push_back(player->headquarters->face_up);
    }
    snapshot.deck_size = game.deck.size();
    snapshot.discard_pile_size = game.discard_pile.size();
    snapshot.log = game.log_messages;
    return snapshot;
}

bool MoveSnapshot::batch_may_move(const Kestrava& game, const std::vector<SDL_Event>& events) {
    if (game.is_animating()) return false;  // only update() ends an animation, never the dispatch
    bool zoom_open = game.ui && game.ui->zoom_card != nullptr;
    for (const SDL_Event& event : events) {
        if (event.type != SDL_MOUSEBUTTONDOWN) continue;
        const int button = event.button.button;
        if (button == SDL_BUTTON_RIGHT && on_occupied_slot(game, event.button.x, event.button.y)) {
            zoom_open = true;
        } else if (zoom_open && (button == SDL_BUTTON_LEFT || button == SDL_BUTTON_RIGHT)) {
            zoom_open = false;
        } else if (button == SDL_BUTTON_LEFT) {
            return true;
        }
    }
    return false;
}

std::string MoveSnapshot::difference(const Kestrava& game) const {
    const MoveSnapshot now = capture(game);
    if (now.mulligan_phase != mulligan_phase || now.mulligan_done != mulligan_done)
        return "the mulligan phase moved on";
    if (now.selected_cards != selected_cards) return "the mulligan selection changed";
    if (now.current_player != current_player || now.turn_count != turn_count) return "a turn ended";
    if (now.cards_played_this_turn != cards_played_this_turn) return "a play was counted";
    if (now.game_over != game_over) return "the match was decided";
    if (now.hands != hands) return "a hand changed";
    if (now.headquarters_face_up != headquarters_face_up) return "a Headquarters turned";
    if (now.deck_size != deck_size) return "the deck changed";
    if (now.discard_pile_size != discard_pile_size) return "a card was played";
    for (const std::string& line : appended_lines(log, now.log)) {
        if (!is_music_line(line)) return "the log gained \"" + line + "\"";
    }
    return {};
}
