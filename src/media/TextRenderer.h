#pragma once

#include <SDL_ttf.h>

#include <string>

#include "media/Color.h"
#include "media/SdlHandles.h"

// Anti-aliased text from a TrueType font. A missing font or an empty text gives nullptr, so a
// machine without any usable font simply shows no text.
class TextRenderer {
  public:
    static SurfacePtr render(TTF_Font* font, const std::string& text, Color color);
    // The font's line height (its recommended line skip); 0 without a font.
    static int line_height(TTF_Font* font);
};
