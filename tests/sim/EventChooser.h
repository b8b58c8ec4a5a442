#pragma once

#include <random>

#include "app/Rect.h"
#include "sim/EventSource.h"

class Card;

// A seeded, biased random player for whole matches. Mostly it clicks sensibly (confirms the
// mulligan, plays a useful card, ends the turn) so that matches come to an end; for the rest it
// clicks anywhere, on passive cards, empty slots, gaps and buttons, opens and closes the zoom,
// presses the music keys and other keys, and clicks while cards are moving.
class EventChooser : public EventSource {
  public:
    explicit EventChooser(unsigned seed);

    std::optional<std::vector<SDL_Event>> next_frame(const Kestrava& game) override;

  private:
    bool chance(double probability);
    int below(int count);
    Point anywhere();
    Point inside(const Rect& rect);
    // A point on or next to an edge of a table target, where hit tests are decided.
    Point near_edge_of(const Rect& rect);
    Point interesting_point(const Kestrava& game);
    SDL_Event random_event(const Kestrava& game);
    // The hand slot a sensible player clicks now, or -1 when it would end the turn.
    int sensible_slot(const Kestrava& game);
    std::vector<SDL_Event> mulligan_move(const Kestrava& game);
    std::vector<SDL_Event> play_move(const Kestrava& game);

    std::mt19937 rng_;
};
