/*
 * Detects whether input dispatch changed match state that should have stayed still. batch_may_move
 * predicts from the game's state and the clicks whether a batch could reach the rules; if not, the
 * caller takes a capture, dispatches, and asks difference for the first thing that changed. The
 * prediction has to be made before the dispatch, since it starts from the zoom and animation state
 * the events will meet.
 */
#include "sim/MoveSnapshot.h"

#include <algorithm>

#include "app/BoardGeometry.h"
#include "game/Kestrava.h"
#include "view/GameUI.h"

namespace {
// Only slots below the current hand size count, with the table seat's hand at the bottom and the
// other seat's at the top.
bool on_occupied_slot(const Kestrava& game, int x, int y) {
    const Match& match = game.match();
    for (int i = 0; i < static_cast<int>(match.seat(game.table_seat()).hand.size()); ++i) {
        if (BoardGeometry::bottom_slot(i).contains(x, y)) return true;
    }
    for (int k = 0; k < static_cast<int>(match.seat(1 - game.table_seat()).hand.size()); ++k) {
        if (BoardGeometry::top_slot(k).contains(x, y)) return true;
    }
    return false;
}

// The two pause lines must match whole; the volume line ends in a changing value, so only its
// prefix is compared.
bool is_music_line(const std::string& line) {
    return line == "背景音乐已暂停" || line == "背景音乐已继续" || line.rfind("背景音乐音量设为 ", 0) == 0;
}

// The lines appended to `before` to give `after`, for a log that keeps only its newest entries:
// the smallest count of new lines that makes the two agree where they overlap.
std::vector<std::string> appended_lines(const std::deque<std::string>& before,
                                        const std::deque<std::string>& after) {
    // A log that grew must have gained at least the difference in size; at a full log the sizes
    // are equal and the search starts at 0.
    const std::size_t grown = after.size() >= before.size() ? after.size() - before.size() : 0;
    for (std::size_t added = grown; added <= after.size(); ++added) {
        const std::size_t kept = after.size() - added;
        if (kept > before.size()) continue;
        // With before {a, b, c} and after {b, c, d}, 0 added compares b, c, d with a, b, c and
        // fails; 1 added compares b, c with b, c and returns {d}. With nothing kept the empty
        // ranges agree, so the whole of `after` counts as new.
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
    snapshot.position = game.match().setup();
    snapshot.decided = game.match().decided();
    snapshot.log = game.log_messages;
    return snapshot;
}

bool MoveSnapshot::batch_may_move(const Kestrava& game, const std::vector<SDL_Event>& events) {
    if (game.is_animating()) return false;  // only update() ends an animation, never the dispatch
    bool zoom_open = game.ui && game.ui->zoom_card != nullptr;
    for (const SDL_Event& event : events) {
        if (event.type != SDL_MOUSEBUTTONDOWN) continue;
        const int button = event.button.button;
        // Tested before the closing case, so a right click on a card leaves the zoom open even if
        // it already was.
        if (button == SDL_BUTTON_RIGHT && on_occupied_slot(game, event.button.x, event.button.y)) {
            zoom_open = true;
        } else if (zoom_open && (button == SDL_BUTTON_LEFT || button == SDL_BUTTON_RIGHT)) {
            // The click that closes the zoom is used up by that, but a second left click in the
            // same batch finds it closed and returns true.
            zoom_open = false;
        } else if (button == SDL_BUTTON_LEFT) {
            return true;
        }
    }
    return false;
}

std::string MoveSnapshot::difference(const Kestrava& game) const {
    const MoveSnapshot now = capture(game);
    const MatchSetup& was = position;
    const MatchSetup& is = now.position;
    // When the match is now decided, a phase change is not blamed on the mulligan; the test on
    // `decided` further down names it.
    if (is.phase != was.phase && !now.decided) return "the mulligan phase moved on";
    if (is.seats[0].mulligan_done != was.seats[0].mulligan_done ||
        is.seats[1].mulligan_done != was.seats[1].mulligan_done)
        return "the mulligan phase moved on";
    if (is.mulligan_selection != was.mulligan_selection) return "the mulligan selection changed";
    if (is.current_seat != was.current_seat || is.turn != was.turn) return "a turn ended";
    if (is.plays_this_turn != was.plays_this_turn) return "a play was counted";
    if (now.decided != decided) return "the match was decided";
    if (is.seats[0].hand != was.seats[0].hand || is.seats[1].hand != was.seats[1].hand)
        return "a hand changed";
    if (is.seats[0].headquarters != was.seats[0].headquarters ||
        is.seats[1].headquarters != was.seats[1].headquarters)
        return "a Headquarters turned";
    if (is.deck != was.deck) return "the deck changed";
    if (is.played_pile != was.played_pile) return "a card was played";
    // Reached only when the position is unchanged, so this catches actions whose sole trace is a
    // log line.
    for (const std::string& line : appended_lines(log, now.log)) {
        if (!is_music_line(line)) return "the log gained \"" + line + "\"";
    }
    return {};
}
