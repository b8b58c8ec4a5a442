#include "app/FrameClock.h"

void FrameClock::tick(int fps) {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 frame_ticks = (frequency + static_cast<Uint64>(fps) - 1) / static_cast<Uint64>(fps);
    const Uint64 now = SDL_GetPerformanceCounter();
    if (next_frame_start_ == 0 || now >= next_frame_start_) {
        next_frame_start_ = now + frame_ticks;
        return;
    }
    // Round the sleep up to whole milliseconds: a frame may begin a little late, never early.
    const Uint64 remaining = next_frame_start_ - now;
    SDL_Delay(static_cast<Uint32>((remaining * 1000 + frequency - 1) / frequency));
    next_frame_start_ += frame_ticks;
}
