// The shell's side of the screens: input goes to the top screen first, then (in menu mode) to
// keyboard play; the screens' queued changes and requests are applied at the start of each
// update, where the hand-over curtain and the end screen's choices are also put up; and the
// keyboard focus, the rules mark and the screens are painted over each drawn frame.
#include <chrono>
#include <ctime>
#include <random>

#include "app/Console.h"
#include "game/Kestrava.h"
#include "game/LocalTable.h"
#include "game/NetworkMatch.h"
#include "media/Drawing.h"
#include "screens/EndChoices.h"
#include "screens/HandOverCurtain.h"
#include "screens/MenuLook.h"
#include "screens/RulesPage.h"
#include "screens/ScreenPainter.h"
#include "view/GameUI.h"

namespace {
std::string utc_now() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

bool is_key(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && !event.key.repeat;
}

// The hand slot a digit key names (1 to 5, on either row of keys), or -1.
int slot_of_digit(SDL_Keycode key) {
    if (key >= SDLK_1 && key <= SDLK_5) return static_cast<int>(key - SDLK_1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_5) return static_cast<int>(key - SDLK_KP_1);
    return -1;
}
}  // namespace

void Kestrava::open_menu(std::optional<std::uint32_t> seed) {
    menu_mode_ = true;
    next_seed_ = seed;
    ui->victory_hint.clear();
    screens.push(std::make_unique<StartScreen>(menu_memory_, network_starter));
    screens.apply();
    repaint_requested = true;
}

void Kestrava::set_hand_over(bool on) {
    hand_over_ = on;
    seen_turn_ = turn_mark();
}

Kestrava::TurnMark Kestrava::turn_mark() const {
    const SeatView view = table_view();
    return TurnMark{view.phase == MatchPhase::Mulligan, view.current_seat};
}

void Kestrava::start_match(const MatchChoice& choice) {
    playing_ = choice;
    screens.clear();
    screens.apply();
    clear_table_leftovers();
    const std::uint32_t seed = next_seed_ ? (*next_seed_)++ : std::random_device{}();
    start_time = utc_now();
    // The only step that knows where the match lives: a fresh one on this computer.
    auto local = std::make_unique<LocalTable>(seed, start_time);
    local_ = local.get();
    source_ = std::move(local);
    if (choice.mode == MatchChoice::Mode::Computer)
        seat_computer(choice.computer_first ? 0 : 1, choice.level, seed);
    set_hand_over(choice.mode == MatchChoice::Mode::HotSeat);
    table_focus_ = TableFocus{};
    show_match_events();
    Console::print(DEAL_LINE);
    repaint_requested = true;
}

void Kestrava::play_from(std::unique_ptr<TableSource> source) {
    // Called from inside a screen's handler: the stack's change waits for the next apply.
    playing_.reset();
    screens.clear();
    clear_table_leftovers();
    local_ = nullptr;
    source_ = std::move(source);
    hand_over_ = false;
    seen_turn_ = turn_mark();
    table_focus_ = TableFocus{};
    show_opening();
    repaint_requested = true;
}

void Kestrava::show_opening() {
    show_match_events();
    // As at a table on this computer, the terminal says the hands are dealt.
    Console::print(DEAL_LINE);
}

void Kestrava::offer_network_matches() {
    network_starter = [this](const NetworkRequest& request) {
        const std::optional<std::string> code =
            request.create ? std::nullopt : std::optional<std::string>(request.code);
        return NetworkMatch::start(request.address, code, "", {}, [this](std::unique_ptr<RemoteTable> table) {
            if (table->waiting_for_opponent()) {
                const std::string line = "对局码 " + table->code() + " 地址 " + table->shown_address() +
                                         " 链接 " + table->link() + "\n";
                Console::real_stdout().write(line);
                Console::real_stdout().flush();
            }
            play_from(std::move(table));
        });
    };
}

void Kestrava::clear_table_leftovers() {
    animating_card_obj.reset();
    animating_cards_queue.clear();
    ui->close_zoom();
    log_messages.clear();
}

void Kestrava::start_afresh() {
    screens.clear();
    screens.apply();
    clear_table_leftovers();
    seen_turn_ = turn_mark();
    table_focus_ = TableFocus{};
    repaint_requested = true;
}

void Kestrava::settle_screens() {
    screens.apply();
    const std::vector<ScreenRequest> requests = screens.take_requests();
    // A match started from the start screen keeps its choices for the next start.
    if (!requests.empty()) note_menu_memory();
    for (const ScreenRequest& request : requests) {
        switch (request.kind) {
            case ScreenRequest::Kind::StartMatch:
                // A network match is already on the table: its attempt seated it.
                if (request.choice.mode != MatchChoice::Mode::Network) start_match(request.choice);
                break;
            case ScreenRequest::Kind::Again:
                if (playing_) {
                    start_match(*playing_);
                } else if (source_->offers_again()) {
                    // The choices stay up; the table's line says that it waits for the other player.
                    source_->ask_again();
                    repaint_requested = true;
                }
                break;
            case ScreenRequest::Kind::BackToMenu:
                screens.clear();
                screens.push(std::make_unique<StartScreen>(menu_memory_, network_starter));
                screens.apply();
                break;
            case ScreenRequest::Kind::Quit:
                quit();
                break;
        }
    }
    // Two people at one table: the curtain before each seat's turn at the screen, but for the
    // very first mulligan, which the first player starts on.
    if (hand_over_ && !source_->one_seat_at_table() && !game_over()) {
        const TurnMark now = turn_mark();
        if (!(now == seen_turn_)) {
            seen_turn_ = now;
            screens.push(std::make_unique<HandOverCurtain>(table_view().names[now.seat]));
            screens.apply();
        }
    }
    const bool offers_choices = (menu_mode_ && playing_) || source_->offers_again();
    if (offers_choices && game_over() && !screens.covers_table() && !screens.holds<EndChoices>()) {
        ui->victory_hint.clear();
        screens.push(std::make_unique<EndChoices>(!menu_mode_));
        screens.apply();
    }
    if (screens.take_changed()) repaint_requested = true;
}

bool Kestrava::handle_screen_event(const SDL_Event& event) {
    if (screens.handle(event)) return true;
    if (is_key(event) && event.key.keysym.sym == SDLK_F1) {
        if (!screens.holds<RulesPage>()) screens.push(std::make_unique<RulesPage>());
        return true;
    }
    // Under a screen only the program's own keys (music, volume, fullscreen) reach the table.
    if (!screens.empty()) {
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEWHEEL:
                return true;
            default:
                return false;
        }
    }
    // A decided network match waits for the end screen's choices, as in menu mode.
    if (source_->offers_again() && game_over() && event.type == SDL_MOUSEBUTTONDOWN &&
        event.button.button == SDL_BUTTON_LEFT)
        return true;
    if (!menu_mode_) return false;
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        // A decided match waits for the end screen's choices, which the next update puts up.
        if (game_over()) return true;
        if (RULES_MARK.contains(event.button.x, event.button.y) && !ui->zoom_card) {
            screens.push(std::make_unique<RulesPage>());
            return true;
        }
    }
    return is_key(event) && handle_table_key(event);
}

bool Kestrava::handle_table_key(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    const SeatView view = table_view();
    const std::vector<MatchCard>& own = view.own_hand;
    const int own_count = static_cast<int>(own.size());
    const int other_count = static_cast<int>(view.other_hand_size);
    if (table_focus_.move(key, own_count, other_count)) {
        repaint_requested = true;
        return true;
    }
    const bool enter = (key == SDLK_RETURN || key == SDLK_KP_ENTER) && !(event.key.keysym.mod & KMOD_ALT);
    const int slot = slot_of_digit(key);
    if (key == SDLK_ESCAPE) {
        if (ui->zoom_card) ui->close_zoom();
        return true;
    }
    if (key == SDLK_z || key == SDLK_SPACE) {
        if (ui->zoom_card) {
            ui->close_zoom();
            return true;
        }
        table_focus_.fit(own_count, other_count);
        if (!table_focus_.shown()) {
            table_focus_.select(0);
            repaint_requested = true;
        }
        const int k = table_focus_.slot();
        if (table_focus_.row() == TableFocus::Row::Bottom) {
            if (k < own_count) open_zoom_on(card_for(own[k]));
        } else if (std::optional<MatchCard> card = visible_top_card(k)) {
            open_zoom_on(card_for(*card));
        } else if (k < other_count) {
            ui->open_zoom_on_back();
        }
        return true;
    }
    if (slot < 0 && !enter) return false;
    if (slot >= 0) {
        table_focus_.select(slot);
        repaint_requested = true;
    }
    // The same guards as a left click: nothing while anything moves, the zoom is open, the
    // other side is on its move or the match is decided.
    if (ui->zoom_card || is_animating() || replaying() || game_over() || source_->other_to_move())
        return true;
    const int seat = table_seat();
    if (view.phase == MatchPhase::Mulligan) {
        if (view.mulligan_done[seat]) return true;
        if (enter) {
            submit(Move::confirm(seat));
        } else if (slot < own_count && own[slot].kind != CardKind::Headquarters) {
            submit(Move::toggle(seat, slot));
        }
        return true;
    }
    if (enter) {
        submit(Move::end_turn(seat));
    } else if (slot < own_count && view.plays_this_turn < view.max_plays_per_turn) {
        submit(Move::play(seat, slot));
    }
    return true;
}

void Kestrava::paint_screens() {
    if (!menu_mode_ && screens.empty()) return;
    if (!painter_) {
        painter_ = std::make_unique<ScreenPainter>(
            small_font, font, victory_font, [this](const std::string& name) { return cached_image(name); });
    }
    painter_->set_target(screen);
    if (!screens.covers_table() && !game_over()) {
        if (menu_mode_ && !ui->zoom_card) {
            // The keyboard's place on the table, once keys were used.
            if (table_focus_.shown()) {
                TableFocus shown = table_focus_;
                const SeatView view = table_view();
                const int own_count = static_cast<int>(view.own_hand.size());
                shown.fit(own_count, static_cast<int>(view.other_hand_size));
                const bool bottom = shown.row() == TableFocus::Row::Bottom;
                if (!bottom || own_count > 0)
                    MenuLook::paint_focus(*painter_, bottom ? BoardGeometry::bottom_slot(shown.slot())
                                                            : BoardGeometry::top_slot(shown.slot()));
            }
            painter_->fill(RULES_MARK, Color{40, 50, 64});
            painter_->text_centred(ScreenPainter::Size::Small, "规则 (F1)", MenuLook::TEXT, RULES_MARK);
        }
    }
    screens.paint(*painter_);
    painter_->trim();
}
