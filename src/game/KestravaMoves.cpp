// Moves: clicks become moves for the seat at the table, the table's source takes them, and what
// the source reports comes out as log and console lines, animations and sounds, in its order.
#include "app/BoardGeometry.h"
#include "app/Console.h"
#include "game/Kestrava.h"
#include "match/MatchRecord.h"

// A click becomes a Move for the seat that the current view names, and submit passes it to
// source_, which accepts or refuses it. No hand is changed here: the result comes back as events,
// which show_match_events turns into lines, animations and sounds. A replay sends its stored moves
// through the same submit, so clicked and replayed moves share one path.
void Kestrava::handle_mulligan_click(Point pos) {
    const SeatView view = table_view();
    const int seat = view.seat;
    if (view.mulligan_done[seat]) return;
    if (confirm_mulligan_btn_rect.contains(pos.x, pos.y)) {
        submit(Move::confirm(seat));
        return;
    }
    const auto& hand = view.own_hand;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
        if (hand[i].kind == CardKind::Headquarters) continue;
        if (BoardGeometry::bottom_slot(i).contains(pos.x, pos.y)) {
            submit(Move::toggle(seat, i));
            return;
        }
    }
}

void Kestrava::handle_card_click(Point pos) {
    const SeatView view = table_view();
    const int seat = view.seat;
    const int held = static_cast<int>(view.own_hand.size());
    for (int i = 0; i < held; ++i) {
        if (BoardGeometry::bottom_slot(i).contains(pos.x, pos.y)) {
            submit(Move::play(seat, i));
            return;
        }
    }
}

Match::Outcome Kestrava::submit(const Move& move) {
    Match::Outcome outcome = source_->submit(move);
    // Only accepted moves are written, so a refused click leaves no line in the record; events are
    // shown in either case.
    if (outcome.accepted && record_out_) {
        *record_out_ << MatchRecord::line(move);
        record_out_->flush();
    }
    show_match_events();
    return outcome;
}

void Kestrava::replay(std::vector<Move> moves) {
    replaying_ = true;
    replay_moves_.assign(moves.begin(), moves.end());
    idle_since_ = 0;
}

// Submits at most one move per call, after 500 ms without animation, so it has to be called again
// and again. Idle from tick 2000, the next move goes at the first call from 2500 on; an animation
// in between restarts the wait.
bool Kestrava::step_replay() {
    constexpr std::uint32_t PAUSE_MS = 500;
    if (replay_moves_.empty()) return false;
    if (is_animating()) {
        idle_since_ = 0;
        return false;
    }
    const std::uint32_t now = SDL_GetTicks();
    // Zero means that no wait is running, so a wait that begins at tick 0 is stored as 1.
    if (idle_since_ == 0) idle_since_ = now == 0 ? 1 : now;
    if (now - idle_since_ < PAUSE_MS) return false;
    idle_since_ = 0;
    const Move move = replay_moves_.front();
    replay_moves_.pop_front();
    submit(move);
    return true;
}

void Kestrava::land_draw() {
    source_->land_next_draw();
    show_match_events();
}

void Kestrava::show_match_events() {
    for (const MatchEvent& event : source_->take_events()) {
        switch (event.type) {
            case MatchEvent::Type::LogLine:
                add_log_message(event.text);
                break;
            case MatchEvent::Type::ConsoleLine:
                Console::print(event.text);
                break;
            case MatchEvent::Type::Played:
                // A play leaves from its card's place: the bottom row for the seat at the table.
                queue_play_animation(
                    card_for(event.card),
                    Point{BoardGeometry::slot_x(event.slot),
                          event.seat == table_seat() ? BoardGeometry::hand_y : BoardGeometry::top_y});
                break;
            case MatchEvent::Type::DrawQueued:
                // With one seat at the table the row depends on whose card it is; otherwise the
                // event itself names the row.
                if (source_->one_seat_at_table()) {
                    const bool own = event.seat == table_seat();
                    queue_draw_animation(event.seat, event.card, event.slot, own, !own);
                } else {
                    queue_draw_animation(event.seat, event.card, event.slot, event.to_current_row);
                }
                break;
            case MatchEvent::Type::Sound:
                play_sfx(event.text);
                break;
        }
    }
}
