/*
 * Copies the zoom state from the view, leaving the card at its default look while none is zoomed.
 */
#include "view/ZoomSnapshot.h"

#include "view/GameUI.h"

ZoomSnapshot ZoomSnapshot::of(const GameUI& view) {
    ZoomSnapshot s;
    s.open = view.zoom_card != nullptr;
    s.back = view.zoom_shows_back;
    if (s.open) s.card = TableSnapshot::CardLook::of(*view.zoom_card);
    s.zoom_surface = view.zoom_surface;
    s.small_font = view.small_font;
    return s;
}
