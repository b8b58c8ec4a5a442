#pragma once

#include <SDL.h>

// Caps the frame loop: each tick sleeps until at least 1/fps seconds have passed since the
// previous frame began. It sleeps rather than spins, so an idle table costs little CPU.
class FrameClock {
  public:
    void tick(int fps);

  private:
    Uint64 last_frame_start_ = 0;
};
