#include "app/FrameClock.h"

void FrameClock::tick(int fps) {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 frame_ticks = frequency / static_cast<Uint64>(fps);
    Uint64 now = SDL_GetPerformanceCounter();
    if (last_frame_start_ != 0 && now - last_frame_start_ < frame_ticks) {
        // Round the wait up to whole milliseconds: a frame may start a little late, never early.
        Uint64 remaining = frame_ticks - (now - last_frame_start_);
        SDL_Delay(static_cast<Uint32>((remaining * 1000 + frequency - 1) / frequency));
        now = SDL_GetPerformanceCounter();
    }
    last_frame_start_ = now;
}
