#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "app/FrameClock.h"
#include "app/Rect.h"
#include "media/SdlHandles.h"
#include "rules/Card.h"
#include "rules/Player.h"

class GameUI;
class TablePresenter;

// Raised when the window or the media library cannot be started; main reports it and exits.
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The match controller: owns the window, the pictures, fonts and sounds, the game log, both
// players, the deck, the animation queue and the table view, and runs the frame loop. Rule
// operations change the state at once; the view only reads it. Its methods are split by concern
// over several source files (start-up, audio, mulligan, turns, animation queue, input, loop).
class Kestrava {
  public:
    static constexpr int MAX_LOG_MESSAGES = 200;

    // Runs the whole start-up sequence; throws StartupError when no window can be opened.
    Kestrava();
    ~Kestrava();
    Kestrava(const Kestrava&) = delete;
    Kestrava& operator=(const Kestrava&) = delete;

    // Window, the surface the table is drawn on, and the frame clock. `screen` is the window's own
    // surface while the window is exactly the table's size, otherwise the presenter's kept frame.
    WindowPtr window;
    std::unique_ptr<TablePresenter> presenter;
    SDL_Surface* screen = nullptr;
    FrameClock clock;
    // Set when the window asks to be shown again (exposed, resized, restored).
    bool repaint_requested = true;

    // Interface pictures, card pictures and fonts.
    SharedSurface deck_image;
    SharedSurface card_back_image;
    SharedSurface background_image;
    std::map<std::string, SharedSurface> card_image_cache;
    SharedFont font;
    SharedFont small_font;
    SharedFont victory_font;

    // Game log, newest last.
    std::deque<std::string> log_messages;

    // Match state.
    std::string start_time;
    std::vector<std::unique_ptr<Player>> players;
    Player* current_player = nullptr;
    Player* wait_player = nullptr;
    int turn_count = 0;
    int cards_played_this_turn = 0;
    int max_cards_per_turn = 2;
    std::vector<CardPtr> discard_pile;
    std::unique_ptr<Animation> animating_card_obj;
    std::deque<std::unique_ptr<Animation>> animating_cards_queue;
    bool mulligan_phase = true;
    std::map<std::string, bool> mulligan_done;
    std::set<int> selected_cards;
    Rect end_turn_btn_rect;
    Rect confirm_mulligan_btn_rect;
    bool game_over = false;
    std::optional<std::string> winner;
    std::set<std::string> PASSIVE_CARDS;

    // Audio.
    double music_volume = 0.6;
    double sfx_volume = 0.9;
    std::map<std::string, ChunkPtr> sfx;
    MusicPtr music;
    bool mixer_open = false;

    std::vector<CardPtr> deck;
    std::unique_ptr<GameUI> ui;

    // Game log.
    void add_log_message(const std::string& message);

    // Start-up steps.
    void load_interface_images();
    void load_fonts();
    void init_deck();
    void load_headquarters_image();
    void init_audio();
    void log_opening_lines();
    void deal_initial_cards();
    // The card image cache's entry for a kind, or nullptr when it has none.
    SharedSurface cached_image(const std::string& name) const;

    // Audio operations.
    void play_sfx(const std::string& name);
    void toggle_music();
    void set_music_volume(double vol);
    void set_sfx_volume(double vol);

    // Mulligan.
    void handle_mulligan_click(Point pos);
    void confirm_mulligan();

    // Turns and card play.
    void handle_card_click(Point pos);
    void use_card(const CardPtr& card);
    void end_turn();
    void start_draw_animation(Player& player);
    void check_victory(Player& player_who_lost_hq);

    // Animation queue.
    bool is_animating() const;
    int _pending_draws_for(const Player& player) const;
    int _available_slots_for(const Player& player) const;
    bool queue_draw_animation(Player& player, const CardPtr& card_to_draw, bool reverse_flip = false);
    bool queue_draw_from_pos(Player& player, const CardPtr& card_to_draw, Point start_pos,
                             bool reverse_flip = false, bool apply_on_complete = true);
    bool queue_play_animation(Player& player, const CardPtr& card_to_play, Point start_pos);
    void update();

    // Frame loop.
    bool handle_events();
    void handle_event(const SDL_Event& event);
    void handle_mouse_press(int button, Point pos);
    void open_zoom_on(const CardPtr& card);
    void draw();
    void present();
    // Whether the next frame would differ from the one last shown, or the window asks for one.
    bool frame_due() const;
    [[noreturn]] void run_game();
    // Shuts SDL down and ends the process with exit status 0.
    [[noreturn]] static void quit();

  private:
    void enqueue_animation(std::unique_ptr<Animation> animation);
    Player& other_player(const Player& player);
};
