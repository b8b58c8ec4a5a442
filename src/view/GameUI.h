#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/BoardGeometry.h"
#include "app/Rect.h"
#include "media/Color.h"
#include "media/QrCode.h"
#include "media/SdlHandles.h"
#include "view/Card.h"
#include "view/PictureCache.h"
#include "view/TableFeed.h"
#include "view/TableSnapshot.h"
#include "view/TextCache.h"
#include "view/ZoomSnapshot.h"

// The table view: draws the whole window every frame from what its feed says (the seat's view,
// the table's state, its log and its running animation), in a fixed layer order (background,
// table, log panel, victory screen, running animation, zoom). It takes its own references to the
// window surface, fonts and pictures when it is built and never changes the match; scaled
// pictures, rendered texts and composed layers are kept between frames.
class GameUI {
  public:
    // The fonts and interface pictures the table is drawn with.
    struct Looks {
        SharedFont font;
        SharedFont small_font;
        SharedFont victory_font;
        SharedSurface deck_image;
        SharedSurface card_back_image;
        SharedSurface background_image;
    };

    GameUI(const TableFeed& feed, SDL_Surface* screen, const Looks& looks);

    const TableFeed& feed;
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
    bool zoom_shows_back = false;
    SharedSurface zoom_surface;
    // Keeps scaled pictures, rendered texts and the composed table between frames, each redone
    // when what it shows changes. Off, every frame is drawn from scratch. The pixels of every
    // frame are the same either way.
    bool caching_enabled = true;
    // The line under the victory title; menu mode shows its choices there instead.
    std::string victory_hint = "点击任意位置退出游戏";

    void open_zoom(const CardPtr& card, const SharedSurface& zoom_surface = nullptr);
    // The enlarged view of a card back: a card the seat at the table may not see.
    void open_zoom_on_back();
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
    // The connection's lines, when the table has a connection.
    void draw_connection_lines();
    // The link to the free seat and its QR code, while the table has one.
    void draw_join_link();
    void draw_animating_card();
    void draw_zoom_overlay();
    void draw_all();
    // Whether drawing now would give exactly the last frame drawn: nothing moves, and neither the
    // table nor the zoom changed since.
    bool shows_current_frame() const;
    // Where the frames drawn since the last call differ from the frame drawn before them, or
    // nothing when that is not known (a frame drawn without the kept layers, or none drawn).
    std::optional<Rect> take_changed_area();

  private:
    // The zoom's picture as shown, kept while the same zoom stays open, with (when caching) the
    // opaque block of white ground, picture and frame that covers its rectangle.
    struct ZoomLook {
        ZoomSnapshot key;
        SurfacePtr shown;
        SurfacePtr block;
        SurfacePtr shadow;  // when caching: the shadow under the block, made once
    };

    // Where the layers draw: the window surface, or a kept frame while it is being composed.
    SDL_Surface* canvas() const { return canvas_ ? canvas_ : screen; }
    SDL_Surface* text(const SharedFont& font, const std::string& text, Color color);
    void put_text(const SharedFont& font, const std::string& text, Color color, int x, int y);
    void put_text_centred(const SharedFont& font, const std::string& text, Color color, int cx, int cy);
    bool put_card_picture(const SharedSurface& picture, int x, int y);
    void draw_headquarters_place(int seat, Point pos, Color fallback, const char* label_prefix);
    void draw_background();
    void draw_table_layers();
    bool background_covers_window();
    bool compose_table();
    bool compose_zoom_frame();
    void draw_moving_under_zoom();
    const ZoomLook* zoom_look();
    void forget_kept();

    SDL_Surface* canvas_ = nullptr;
    TextCache texts_;
    PictureCache pictures_;
    SurfacePtr table_frame_;
    std::optional<TableSnapshot> table_snapshot_;
    std::uint64_t table_version_ = 0;
    SurfacePtr zoom_frame_;
    std::optional<ZoomSnapshot> zoom_frame_snapshot_;
    std::uint64_t zoom_frame_table_version_ = 0;
    std::optional<ZoomLook> zoom_look_;
    // The QR code of the link last shown, made again only when the link changes.
    std::optional<std::pair<std::string, QrCode>> join_code_;
    // What the last frame drawn showed, when nothing moved in it.
    struct StillFrame {
        TableSnapshot table;
        ZoomSnapshot zoom;
    };
    std::optional<StillFrame> last_still_;
    // How a frame drawn from the kept layers was made: a copy of one kept frame, as it stood at
    // one version, onto one target, with at most one rectangle drawn over the copy. Two frames
    // made from the same copy differ only inside their two rectangles.
    struct Layering {
        const SDL_Surface* base;
        std::uint64_t version;
        const SDL_Surface* target;
        Rect over;
    };
    void note_layering(const std::optional<Layering>& now);
    std::optional<Layering> last_layering_;
    std::uint64_t zoom_frame_version_ = 0;
    // Counts the compositions of both kept frames, so that no two share a version.
    std::uint64_t compositions_ = 0;
    bool drawn_since_taken_ = false;
    std::optional<Rect> changed_;
};
