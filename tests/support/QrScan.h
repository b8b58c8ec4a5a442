#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Rect.h"

// Reads QR codes the way a phone's camera app would, with a real decoder (zbar): what the codes
// in a picture say, so that a test checks that a drawn code scans, not only that it was drawn.
class QrScan {
  public:
    // The texts of the QR codes in an 8-bit grey picture of `width` × `height` (row after row).
    static std::vector<std::string> grey(int width, int height, const std::vector<std::uint8_t>& pixels);
    // The texts of the QR codes inside `area` of a surface (any format SDL can read).
    static std::vector<std::string> surface(SDL_Surface* surface, const Rect& area);
};
