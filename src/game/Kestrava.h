#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/Difficulty.h"
#include "anim/Animation.h"
#include "app/FrameClock.h"
#include "app/Rect.h"
#include "app/UserSettings.h"
#include "game/TableSource.h"
#include "match/Match.h"
#include "media/SdlHandles.h"
#include "screens/ScreenStack.h"
#include "screens/StartScreen.h"
#include "screens/TableFocus.h"
#include "view/Card.h"
#include "view/TableFeed.h"

class GameUI;
class LocalTable;
class TablePresenter;
class PicturePreload;
class ScreenPainter;
class SettingsKeeper;

// Raised when the window or the media library cannot be started; main reports it and exits.
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The shell around one match: owns the window, the pictures, fonts and sounds, the game log as
// the table shows it, the animation queue and the table view, and runs the frame loop. The match
// itself comes from its table source (a match on this computer, or one held by a server): input
// turns clicks into moves for the source, and what the source reports (lines, plays, draws on
// their way, sounds) becomes log lines, animations and sounds here. It feeds the table view.
// Its methods are split by concern over several source files (start-up, audio, moves, animation
// queue, input, loop).
class Kestrava : public TableFeed {
  public:
    static constexpr int MAX_LOG_MESSAGES = 200;

    // Runs the whole start-up sequence for a match on this computer, its generator seeded with
    // `seed` or, without one, from the system's entropy source; throws StartupError when no
    // window can be opened. The table background is taken from `background` when that preload
    // is of its file. The music, the volumes and the window start as `kept` has them (the
    // defaults: as always).
    explicit Kestrava(std::optional<MatchSeed> seed = std::nullopt, PicturePreload* background = nullptr,
                      const UserSettings& kept = UserSettings{});
    // The same start-up for a table that plays from `source` (a match on a server); its opening
    // waits for show_opening(), once the console tee is in place (printed lines of a resumed
    // match's past reach the log only through it).
    explicit Kestrava(std::unique_ptr<TableSource> source, PicturePreload* background = nullptr,
                      const UserSettings& kept = UserSettings{});
    ~Kestrava() override;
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

    // Interface pictures, card pictures by kind name, and fonts.
    SharedSurface deck_image;
    SharedSurface card_back_image;
    SharedSurface background_image;
    std::map<std::string, SharedSurface> card_image_cache;
    SharedFont font;
    SharedFont small_font;
    SharedFont victory_font;

    // Game log as the table shows it, newest last: the match's lines and the shell's own.
    std::deque<std::string> log_messages;
    std::string start_time;

    // Animation queue: the running animation and those waiting.
    std::unique_ptr<Animation> animating_card_obj;
    std::deque<std::unique_ptr<Animation>> animating_cards_queue;
    Rect end_turn_btn_rect;
    Rect confirm_mulligan_btn_rect;

    // Audio.
    double music_volume = UserSettings{}.music_volume;
    double sfx_volume = UserSettings{}.effect_volume;
    bool music_on = true;  // the player's choice with M; the music may still be missing
    std::map<std::string, ChunkPtr> sfx;
    MusicPtr music;
    bool mixer_open = false;

    std::unique_ptr<GameUI> ui;

    // The match of a table on this computer, read-only; it changes only through submit() and
    // land_draw(). Throws std::logic_error for a table whose match is held elsewhere.
    const Match& match() const;
    // Where the table's match comes from.
    const TableSource& source() const { return *source_; }
    // The seat whose cards the table shows face up in the bottom row: the person's seat against
    // the computer or over the network, otherwise the seat whose turn it is.
    int table_seat() const { return source_->table_seat(); }
    // What the seat at the table may know (the log aside: the table shows its own log).
    SeatView table_view() const { return source_->view(); }
    bool game_over() const { return table_view().phase == MatchPhase::Decided; }

    // The computer takes `seat` at `level` (its choices seeded with `seed`); the person plays the
    // other seat. Call before the first frame, on a table whose match is on this computer.
    void seat_computer(int seat, Difficulty level, std::uint64_t seed,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(500));
    bool against_computer() const;
    // True while the match waits on the computer's move: the table then takes no left clicks.
    bool computer_to_move() const;
    // The card in slot `k` of the top row when a seat at the table may see it. At a hot-seat table
    // both seats sit there, so the other hand may be shown; against the computer or over the
    // network only the person's seat does, and its view holds no card of the other hand.
    std::optional<MatchCard> visible_top_card(int k) const { return source_->visible_top_card(k); }

    // Replaces the match of a table on this computer with one in the given position (for tests
    // and tools); the table, the log and the animations are left as they are.
    void load_position(const MatchSetup& setup);

    // What the table view reads.
    TableState table_state() const override;
    const std::deque<std::string>& table_log() const override { return log_messages; }
    Animation* running_animation() const override { return animating_card_obj.get(); }

    // Game log.
    void add_log_message(const std::string& message);

    // Start-up steps.
    void load_interface_images(PicturePreload* background);
    void load_fonts();
    void load_card_pictures();
    void init_audio();
    // The card image cache's entry for a kind, or nullptr when it has none.
    SharedSurface cached_image(const std::string& name) const override;
    // A card of the match as the table shows it: name, description, picture.
    CardPtr card_for(const MatchCard& card) const override;

    // Audio operations.
    void play_sfx(const std::string& name);
    void toggle_music();
    void set_music_volume(double vol);
    void set_sfx_volume(double vol);

    // Moves: the source takes the move, then the shell shows what happened.
    Match::Outcome submit(const Move& move);
    // The first card on its way joins its hand; a draw flight calls this when it lands.
    void land_draw();
    // Puts the source's new lines in the log and on the console, starts its animations and
    // plays its sounds, in the order they happened.
    void show_match_events();

    // Clicks as moves.
    void handle_mulligan_click(Point pos);
    void handle_card_click(Point pos);

    // Animation queue.
    bool is_animating() const;
    // A draw flight from the deck to `slot` of the bottom or the top row; `face_down` keeps the card
    // hidden all the way (the computer's draws against a person).
    bool queue_draw_animation(int seat, const MatchCard& card, int slot, bool to_bottom_row,
                              bool face_down = false);
    bool queue_play_animation(const CardPtr& card_to_play, Point start_pos);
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
    // The longest sleep of an idle loop: input (and any event SDL's own threads post) wakes it at
    // once, this only bounds a missed wake-up. Each wake-up of an idle game costs about 0.02 % of
    // a core on a virtual machine, so it is rare.
    static constexpr int IDLE_WAIT_MS = 1000;
    // Runs frames until the players quit.
    void run_game();
    // Asks the loop to end after the current event; the window closing and a click on a
    // decided match do this.
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // From now on every change of the music, the volumes or the window goes to `keeper`, which
    // writes it to the disk once it rests and when the loop ends (nullptr: nothing is kept).
    // The start screen starts from the kept difficulty and server address.
    void keep_settings_with(SettingsKeeper* keeper);

    // Writes every accepted move to `out` as a record line, from now on (nullptr stops).
    void record_to(std::ostream* out) { record_out_ = out; }
    // Plays these moves by themselves, each once the table is idle again and a short pause has
    // passed; the mouse then only opens and closes the zoom.
    void replay(std::vector<Move> moves);
    bool replaying() const { return replaying_; }
    // Makes the next move of a replay when it is due; true when it made one.
    bool step_replay();

    // Screens over the table (the start screen, the rules page, the hand-over curtain, the end
    // screen's choices), a stack whose changes apply between frames.
    ScreenStack screens;
    // Menu mode (`--menu`): the start screen now, keyboard play, and the end screen's choices
    // instead of "a click quits". Matches from the menu are seeded `seed`, `seed` + 1, ... when a
    // seed is given, otherwise from the system's entropy.
    void open_menu(std::optional<std::uint32_t> seed = std::nullopt);
    bool menu_mode() const { return menu_mode_; }
    // The hand-over curtain between the turns of two people at one table (`--hand-over`).
    void set_hand_over(bool on);
    // Where the keyboard is on the table, and the small 规则 (F1) mark of menu mode.
    const TableFocus& table_focus() const { return table_focus_; }
    static constexpr Rect RULES_MARK{1050, 680, 130, 40};
    // The line the terminal prints once the hands of a new match are dealt.
    static constexpr const char* DEAL_LINE = "已向所有玩家发放初始手牌。";
    // The network match starter the start screen offers, when the build has one.
    StartScreen::NetworkStarter network_starter;
    // The source's lines so far (a network match's opening or past), then the deal line.
    void show_opening();
    // Offers the start screen network matches on a server: a seated table takes this table.
    void offer_network_matches();
    // Plays on from `source` (a match on a server the start screen joined): the screens over
    // the table, the log and the animations are cleared at the next update.
    void play_from(std::unique_ptr<TableSource> source);

  private:
    // Applies the screens' queued changes and requests, and puts up the curtain or the end
    // choices when the match calls for them; runs at the start of each update.
    void settle_screens();
    // A new match in menu mode, as `choice` says, the screens over the table cleared.
    void start_match(const MatchChoice& choice);
    // The same source began another match: the screens, flights, zoom and log of the old one go.
    void start_afresh();
    // What a table shows of the match before it goes: flights waiting or under way, the
    // enlarged card and the log panel's lines.
    void clear_table_leftovers();
    // The screens' and the keyboard's share of an input event; true when it is used up.
    bool handle_screen_event(const SDL_Event& event);
    bool handle_table_key(const SDL_Event& event);
    // Paints the keyboard focus, the rules mark and the screens over the drawn frame.
    void paint_screens();
    // Whose move the table waits on, and whether in the mulligan: a change of it is a hand-over.
    struct TurnMark {
        bool mulligan;
        int seat;
        bool operator==(const TurnMark&) const = default;
    };
    TurnMark turn_mark() const;

    bool menu_mode_ = false;
    bool hand_over_ = false;
    std::optional<std::uint32_t> next_seed_;
    std::optional<MatchChoice> playing_;
    MenuMemory menu_memory_;
    TurnMark seen_turn_{true, 0};
    TableFocus table_focus_;
    std::unique_ptr<ScreenPainter> painter_;

    void enqueue_animation(std::unique_ptr<Animation> animation);
    // Tells the settings keeper the music, volumes and window as they now are.
    void note_settings();
    // Tells the settings keeper the start screen's difficulty and server address.
    void note_menu_memory();
    // The start-up sequence shared by both constructors, once the source is in place;
    // `show_events`: the source's first events are shown at its end.
    void start_up(PicturePreload* background, const UserSettings& kept, bool show_events);
    // Lets the source take its turn: the computer's move once it is ready and its pause is over,
    // or what arrived from the server.
    void step_source();

    std::unique_ptr<TableSource> source_;
    // The source when the match is on this computer, or nullptr.
    LocalTable* local_ = nullptr;
    bool quit_requested_ = false;
    std::ostream* record_out_ = nullptr;
    bool replaying_ = false;
    std::deque<Move> replay_moves_;
    std::uint32_t idle_since_ = 0;
    SettingsKeeper* settings_keeper_ = nullptr;
};
