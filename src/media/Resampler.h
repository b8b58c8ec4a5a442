#pragma once

#include <SDL.h>

// The filter behind smooth scaling, for pictures of 4 bytes per pixel whose bytes are treated
// alike (any 8-bit-per-channel layout): shrinking averages the source pixels under each target
// pixel by covered area, growing interpolates linearly between pixel centres. Runs as two
// separable passes in fixed point, with SSE2 where the processor has it; both paths give the
// same bytes.
class Resampler {
  public:
    struct Image {
        Uint8* pixels;
        int width;
        int height;
        int pitch;  // bytes from one row to the next
    };
    // Fills `target` from `source`; both must be valid images of 4 bytes per pixel.
    static void resample(const Image& source, const Image& target);
};
