#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

class Kestrava;

// Whatever plays the simulated match: asked once per frame, before the frame's input dispatch,
// for the events that arrive during that frame. No value ends the run.
class EventSource {
  public:
    virtual ~EventSource() = default;
    virtual std::optional<std::vector<SDL_Event>> next_frame(const Kestrava& game) = 0;
};
