#pragma once

#include <SDL.h>

// Caps the frame loop: frames begin on a fixed timeline of 1/fps-second steps, and each tick
// sleeps (never spins) until the next step. Keeping the timeline instead of measuring from the
// moment each sleep ended stops the millisecond rounding of sleeps from eating into the rate; a
// frame that overran starts the timeline afresh rather than rushing to catch up.
class FrameClock {
  public:
    void tick(int fps);

  private:
    Uint64 next_frame_start_ = 0;
};
