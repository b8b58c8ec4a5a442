#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Rect.h"
#include "sim/EventSource.h"

// Turns arbitrary bytes into frames of input events, for fuzzing the input dispatch: each frame
// reads a header byte (how many events, how many quiet frames follow) and then one event per
// few bytes, aimed at the table's hit areas or anywhere at all. When the bytes run out it lets
// the running animations finish and then ends the run. Never makes a window-close event.
class ByteEventDecoder : public EventSource {
  public:
    explicit ByteEventDecoder(std::vector<std::uint8_t> bytes);

    std::optional<std::vector<SDL_Event>> next_frame(const Kestrava& game) override;

  private:
    std::uint8_t take();
    bool exhausted() const { return position_ >= bytes_.size(); }
    Point point(const Kestrava& game);
    SDL_Event event(const Kestrava& game);

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    int quiet_frames_ = 0;
};
