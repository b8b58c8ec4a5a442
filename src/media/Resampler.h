#pragma once

#include <SDL.h>

#include "app/Rect.h"

// The filter behind smooth scaling, for pictures of 4 bytes per pixel whose bytes are treated
// alike (any 8-bit-per-channel layout): shrinking averages the source pixels under each target
// pixel by covered area, growing interpolates linearly between pixel centres. Runs as two
// separable passes in fixed point, with SSE2 where the processor has it; both paths give the
// same bytes. It scales the pictures and, at every present, the table into a window of another
// size: whole, or only the part that a changed rectangle of the table reaches. stb_image_resize
// 0.97 (Debian's libstb-dev) gives the same pixels within one level but took 5 to 9 times as long
// on these sizes (its float pipeline): too slow to scale a full-HD window at 60 frames a second.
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
    // Fills only `part` of `target` (clipped to it), with exactly the bytes the whole resample
    // gives there.
    static void resample(const Image& source, const Image& target, const Rect& part);
    // The part of a target of target_w x target_h whose pixels read any source pixel inside
    // `changed` (a source of source_w x source_h): all a resample must redo when only `changed`
    // changed. Empty when `changed` lies outside the source.
    static Rect reach(int source_w, int source_h, int target_w, int target_h, const Rect& changed);
};
