#pragma once

#include "media/SdlHandles.h"
#include "view/TableSnapshot.h"

class GameUI;

// What the zoom overlay shows, taken by value: the card's look, the picture it was opened with
// and the hint's font. While it stays equal the enlarged picture, and with an unchanged table
// the whole zoomed frame, are reused.
class ZoomSnapshot {
  public:
    static ZoomSnapshot of(const GameUI& view);
    bool operator==(const ZoomSnapshot&) const = default;

    bool open = false;
    bool back = false;
    TableSnapshot::CardLook card;
    SharedSurface zoom_surface;
    SharedFont small_font;
};
