/*
 * Plays a match by weighted dice, choosing the events of a frame from the state of the game.
 * next_frame tests the states in a fixed order (animation, zoom, finished match, mulligan, play)
 * and picks the move for the first that holds; the moves aim at rectangles of the board and build
 * their events through EventFactory. All randomness comes from one generator, so an added, removed
 * or reordered draw changes what follows for a given seed. The answer is always a list, if only an
 * empty one, so the caller has to end the run.
 */
#include "sim/EventChooser.h"

#include <algorithm>
#include <array>

#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "game/Kestrava.h"
#include "sim/EventFactory.h"
#include "view/CardCatalogue.h"
#include "view/GameUI.h"

namespace {
// SDLK_m stands twice, which gives it 2 chances in 12 against 1 for each other key.
constexpr std::array<SDL_Keycode, 12> KEYS = {SDLK_m,          SDLK_PLUS,  SDLK_EQUALS,  SDLK_MINUS,
                                              SDLK_UNDERSCORE, SDLK_m,     SDLK_KP_PLUS, SDLK_KP_MINUS,
                                              SDLK_a,          SDLK_SPACE, SDLK_ESCAPE,  SDLK_RETURN};

bool is_derived_obstacle(const MatchCard& card) {
    return card.kind == CardKind::Obstacle && card.derived;
}
}  // namespace

EventChooser::EventChooser(unsigned seed) : rng_(seed) {}

bool EventChooser::chance(double probability) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < probability;
}

int EventChooser::below(int count) {
    // Both ends of the distribution are included, hence count - 1. The count must be at least 1,
    // or the range is empty and the behaviour undefined.
    return std::uniform_int_distribution<int>(0, count - 1)(rng_);
}

Point EventChooser::anywhere() {
    // Reaches 30 pixels past each side: with a width of 800, x runs from -30 to 829. The braces
    // fix the order of the two draws, x before y.
    return Point{below(Settings::width + 60) - 30, below(Settings::height + 60) - 30};
}

Point EventChooser::inside(const Rect& rect) {
    // The far edges are left out: x = 10 and w = 5 give 10 to 14. An empty rectangle would break
    // the precondition of below().
    return Point{rect.x + below(rect.w), rect.y + below(rect.h)};
}

Point EventChooser::near_edge_of(const Rect& rect) {
    // Just outside, first inside, last inside, just outside: x = 10 and w = 5 give 9, 10, 14 and
    // 15. The axes are drawn separately, so a quarter of the points fall inside, at the corners.
    const int xs[] = {rect.x - 1, rect.x, rect.x + rect.w - 1, rect.x + rect.w};
    const int ys[] = {rect.y - 1, rect.y, rect.y + rect.h - 1, rect.y + rect.h};
    return Point{xs[below(4)], ys[below(4)]};
}

Point EventChooser::interesting_point(const Kestrava& game) {
    const int roll = below(100);
    if (roll < 30) return anywhere();
    // Slots are drawn from the whole row, not from the cards held, so empty ones can be hit too.
    // The buttons further down are aimed at in any phase.
    if (roll < 55) return inside(BoardGeometry::bottom_slot(below(BoardGeometry::max_cards)));
    if (roll < 65) return inside(BoardGeometry::top_slot(below(BoardGeometry::max_cards)));
    if (roll < 80) {
        const Rect targets[] = {BoardGeometry::bottom_slot(below(BoardGeometry::max_cards)),
                                BoardGeometry::top_slot(below(BoardGeometry::max_cards)),
                                game.end_turn_btn_rect, game.confirm_mulligan_btn_rect};
        return near_edge_of(targets[below(4)]);
    }
    if (roll < 90) return inside(game.end_turn_btn_rect);
    return inside(game.confirm_mulligan_btn_rect);
}

SDL_Event EventChooser::random_event(const Kestrava& game) {
    const int roll = below(100);
    if (roll < 45) {
        Point at = interesting_point(game);
        return EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y);
    }
    if (roll < 65) {
        Point at = interesting_point(game);
        return EventFactory::mouse_press(SDL_BUTTON_RIGHT, at.x, at.y);
    }
    if (roll < 70) {
        Point at = interesting_point(game);
        if (chance(0.3)) return EventFactory::wheel(chance(0.5) ? 1 : -1);
        const int buttons[] = {SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
        return EventFactory::mouse_press(buttons[below(3)], at.x, at.y);
    }
    if (roll < 85) return EventFactory::key_press(KEYS[below(static_cast<int>(KEYS.size()))], chance(0.1));
    if (roll < 95) {
        Point at = interesting_point(game);
        switch (below(3)) {
            case 0:
                return EventFactory::mouse_motion(at.x, at.y);
            case 1:
                return EventFactory::mouse_release(chance(0.5) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, at.x,
                                                   at.y);
            default:
                return EventFactory::key_release(KEYS[below(static_cast<int>(KEYS.size()))]);
        }
    }
    // A right click on an occupied slot of either row: the zoom opens on that card.
    const auto& own = game.match().seat(game.table_seat()).hand;
    const auto& other = game.match().seat(1 - game.table_seat()).hand;
    // With cards in both hands the own row gets 60 percent. With one hand empty the other is taken
    // without a draw, and with both empty the function falls through to a key press.
    if (!own.empty() && (other.empty() || chance(0.6))) {
        Point at = inside(BoardGeometry::bottom_slot(below(static_cast<int>(own.size()))));
        return EventFactory::mouse_press(SDL_BUTTON_RIGHT, at.x, at.y);
    }
    if (!other.empty()) {
        Point at = inside(BoardGeometry::top_slot(below(static_cast<int>(other.size()))));
        return EventFactory::mouse_press(SDL_BUTTON_RIGHT, at.x, at.y);
    }
    return EventFactory::key_press(SDLK_m);
}

int EventChooser::sensible_slot(const Kestrava& game) {
    const Match& match = game.match();
    if (match.plays_this_turn() >= Match::MAX_PLAYS_PER_TURN) return -1;
    const SeatState& me = match.seat(game.table_seat());
    const SeatState& them = match.seat(1 - game.table_seat());
    const bool their_hq_revealed = them.headquarters == HeadquartersState::Revealed;
    const bool my_hq_revealed = me.headquarters == HeadquartersState::Revealed;
    // A hand of nothing but derived obstacles counts as empty here, which takes 弃牌 (unless their
    // Headquarters is revealed) and 混乱 down to 0.
    const bool they_hold_cards = std::any_of(
        them.hand.begin(), them.hand.end(), [](const MatchCard& card) { return !is_derived_obstacle(card); });
    const bool they_have_room = match._available_slots_for(1 - game.table_seat()) > 0;

    int best = -1;
    int best_score = 0;
    for (int i = 0; i < static_cast<int>(me.hand.size()); ++i) {
        const std::string& name = me.hand[i].name();
        // A name that matches no branch below keeps 0 and is never clicked.
        int score = 0;
        if (name == "弃牌") {
            score = their_hq_revealed ? 100 : they_hold_cards ? 50 : 0;
        } else if (name == "治疗") {
            score = my_hq_revealed ? 90 : 0;
        } else if (name == "奇袭") {
            score = them.hand.empty() ? 0 : 45;
        } else if (name == "混乱") {
            score = they_hold_cards ? 40 : 0;
        } else if (name == "补给链" || name == "及时补给") {
            score = 30;
        } else if (name == "游击") {
            score = they_have_room ? 20 : 0;
        } else if (name == CardCatalogue::OBSTACLE) {
            score = 5;
        }
        if (score == 0) continue;
        // Adds 0 to 14, so close scores can swap places (50 may lose to 45 + 14 = 59) while
        // distant ones cannot: an obstacle reaches at most 19 and loses to any other scored card.
        // Zero scores are skipped first, or the dice could pick a useless card.
        score += below(15);
        if (score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

std::vector<SDL_Event> EventChooser::mulligan_move(const Kestrava& game) {
    const int roll = below(100);
    if (roll < 40) {
        Point at = inside(game.confirm_mulligan_btn_rect);
        return {EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y)};
    }
    const int held = static_cast<int>(game.match().seat(game.table_seat()).hand.size());
    // An empty hand falls through to a random event, since below(0) is not allowed.
    if (roll < 80 && held > 0) {
        Point at = inside(BoardGeometry::bottom_slot(below(held)));
        return {EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y)};
    }
    return {random_event(game)};
}

std::vector<SDL_Event> EventChooser::play_move(const Kestrava& game) {
    if (chance(0.8)) {
        const int slot = chance(0.05) ? -1 : sensible_slot(game);  // now and then a turn ends early
        Point at = slot < 0 ? inside(game.end_turn_btn_rect) : inside(BoardGeometry::bottom_slot(slot));
        std::vector<SDL_Event> events{EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y)};
        if (chance(0.1)) events.push_back(random_event(game));  // a second click in the same frame
        return events;
    }
    std::vector<SDL_Event> events;
    const int count = 1 + below(3);
    for (int i = 0; i < count; ++i) events.push_back(random_event(game));
    return events;
}

std::optional<std::vector<SDL_Event>> EventChooser::next_frame(const Kestrava& game) {
    if (game.is_animating()) {
        // An empty list is a frame without input; std::nullopt would end the run.
        if (chance(0.95)) return std::vector<SDL_Event>{};
        std::vector<SDL_Event> events;
        const int count = 1 + below(3);
        for (int i = 0; i < count; ++i) events.push_back(random_event(game));
        return events;
    }
    if (game.ui->zoom_card) {
        const int roll = below(100);
        if (roll < 50) {
            Point at = interesting_point(game);
            return std::vector<SDL_Event>{EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y)};
        }
        if (roll < 80) return std::vector<SDL_Event>{random_event(game)};
        return std::vector<SDL_Event>{};
    }
    // Once the match is decided the simulator's guard drops the left clicks, which would quit.
    if (game.game_over()) return std::vector<SDL_Event>{random_event(game)};
    if (game.match().phase() == MatchPhase::Mulligan) return mulligan_move(game);
    return play_move(game);
}
