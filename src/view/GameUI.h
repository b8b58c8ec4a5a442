#pragma once

#include <SDL.h>

#include "app/BoardGeometry.h"
#include "app/Rect.h"
#include "media/SdlHandles.h"
#include "rules/Card.h"

class Kestrava;

// The table view: draws the whole window anew every frame from the controller's state, in a
// fixed layer order (background, table, log panel, victory screen, running animation, zoom).
// It takes its own references to the window surface, fonts and pictures when it is built and
// never changes the match; the zoom overlay is its only state.
class GameUI {
  public:
    explicit GameUI(Kestrava& game);

    Kestrava& game;
    SDL_Surface* screen;
    SharedFont font;
    SharedFont small_font;
    SharedFont victory_font;
    SharedSurface deck_image;
    SharedSurface card_back_image;
    SharedSurface background_image;
    Rect log_area_rect = BoardGeometry::log_area_rect;
    int max_log_lines = 12;
    CardPtr zoom_card;
    SharedSurface zoom_surface;

    void open_zoom(const CardPtr& card, const SharedSurface& zoom_surface = nullptr);
    void close_zoom();

    void draw_player_info();
    void draw_opponent_hand_backs();
    void draw_deck();
    void draw_opponent_headquarters();
    void draw_own_headquarters();
    void draw_player_hand();
    void draw_ui_elements();
    void draw_mulligan_ui();
    void draw_game_log();
    void draw_victory_screen();
    void draw_animating_card();
    void draw_zoom_overlay();
    void draw_all();
};
