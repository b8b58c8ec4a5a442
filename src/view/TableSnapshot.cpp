/*
 * Gathers what the table layers read from the view and its feed into one comparable value. The
 * table state is requested once, so the fields taken from it belong to the same moment. Card
 * looks, the Headquarters picture and the log come through further calls to the same feed.
 */
#include "view/TableSnapshot.h"

#include <algorithm>

#include "view/CardCatalogue.h"
#include "view/GameUI.h"

namespace {
TableSnapshot::HeadquartersLook headquarters_of(const TableFeed& feed, const SeatView& view, int seat) {
    TableSnapshot::HeadquartersLook look;
    look.owner = view.names[seat];
    look.revealed = view.headquarters[seat] == HeadquartersState::Revealed;
    // Looked up only while revealed; otherwise the image stays null and cannot make two snapshots
    // differ.
    if (look.revealed) look.image = feed.cached_image(CardCatalogue::HEADQUARTERS);
    return look;
}
}  // namespace

TableSnapshot::CardLook TableSnapshot::CardLook::of(const Card& card) {
    // Filled by position, so the order must follow CardLook's fields: swapping the two bools would
    // still compile.
    return CardLook{card.name, card.description, card.derived, card.face_up, card.image};
}

TableSnapshot TableSnapshot::of(const GameUI& view) {
    const TableFeed& feed = view.feed;
    TableState state = feed.table_state();
    const SeatView& seat = state.view;
    TableSnapshot s;
    s.background_image = view.background_image;
    s.deck_image = view.deck_image;
    s.card_back_image = view.card_back_image;
    s.font = view.font;
    s.small_font = view.small_font;
    s.victory_font = view.victory_font;
    s.log_area_rect = view.log_area_rect;
    s.max_log_lines = view.max_log_lines;
    s.game_over = seat.phase == MatchPhase::Decided;
    s.victory_hint = view.victory_hint;
    // Empty after a draw too, so game_over can be true without a winner's name.
    s.winner = seat.winner ? std::optional<std::string>(seat.names[*seat.winner]) : std::nullopt;
    s.current_name = seat.names[seat.current_seat];
    s.hand.reserve(seat.own_hand.size());
    for (const MatchCard& card : seat.own_hand) s.hand.push_back(CardLook::of(*feed.card_for(card)));
    s.waiting_hand_size = seat.other_hand_size;
    s.own_headquarters = headquarters_of(feed, seat, seat.seat);
    s.opponent_headquarters = headquarters_of(feed, seat, 1 - seat.seat);
    s.cards_played_this_turn = seat.plays_this_turn;
    s.max_cards_per_turn = seat.max_plays_per_turn;
    s.deck_size = seat.deck_size;
    s.other_to_move = state.other_to_move;
    // These moves leave `seat` intact, as it refers only to state.view, which is still read below.
    s.waiting_line = std::move(state.waiting_line);
    s.connection_lines = std::move(state.connection_lines);
    s.awaiting_opponent = state.awaiting_opponent;
    s.join_link = std::move(state.join_link);
    s.animating = state.animating;
    s.mulligan_phase = seat.phase == MatchPhase::Mulligan;
    s.mulligan_done = seat.mulligan_done[seat.seat];
    s.selected_cards = seat.mulligan_selection;
    s.end_turn_btn_rect = state.end_turn_btn_rect;
    s.confirm_mulligan_btn_rect = state.confirm_mulligan_btn_rect;
    const std::deque<std::string>& log = feed.table_log();
    // A negative limit becomes 0 before the cast, which would otherwise make it huge and keep the
    // whole log. With 30 lines and a limit of 12, the last 12 are copied.
    const std::size_t shown = std::min(log.size(), static_cast<std::size_t>(std::max(0, view.max_log_lines)));
    s.log_tail.assign(log.end() - static_cast<std::ptrdiff_t>(shown), log.end());
    return s;
}
