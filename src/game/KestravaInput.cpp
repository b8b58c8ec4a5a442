// Input dispatch: every pending event of a frame becomes the program's actions (quit, music keys,
// fullscreen, the zoom, the mulligan and play clicks). Mouse positions are first mapped from the
// window into table coordinates; a click on the bars beside a scaled table does nothing. Left
// clicks are dropped while anything moves or while the zoom is open; right clicks on a card
// always open the zoom.
#include <filesystem>

#include "app/AssetPaths.h"
#include "app/BoardGeometry.h"
#include "app/SettingsKeeper.h"
#include "game/Kestrava.h"
#include "media/ImageLoader.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

bool Kestrava::handle_events() {
    SDL_Event event;
    while (!quit_requested_ && SDL_PollEvent(&event)) {
        if (presenter && !presenter->map_to_table(event)) continue;
        handle_event(event);
    }
    return !quit_requested_;
}

void Kestrava::handle_event(const SDL_Event& event) {
    // A new window size is kept whatever screen is up.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) note_settings();
    if (handle_screen_event(event)) return;
    switch (event.type) {
        case SDL_QUIT:
            quit();
            return;
        case SDL_KEYDOWN:
            if (event.key.repeat) return;  // holding a key down acts once
            switch (event.key.keysym.sym) {
                case SDLK_m:
                    toggle_music();
                    break;
                case SDLK_PLUS:
                case SDLK_EQUALS:
                    set_music_volume(music_volume + 0.1);
                    break;
                case SDLK_MINUS:
                case SDLK_UNDERSCORE:
                    set_music_volume(music_volume - 0.1);
                    break;
                case SDLK_F11:
                    if (presenter) presenter->toggle_fullscreen();
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    if (presenter && (event.key.keysym.mod & KMOD_ALT)) presenter->toggle_fullscreen();
                    break;
                default:
                    return;
            }
            note_settings();
            return;
        case SDL_WINDOWEVENT:
            if (TablePresenter::needs_repaint(event.window)) repaint_requested = true;
            return;
        case SDL_MOUSEBUTTONDOWN:
            handle_mouse_press(event.button.button, Point{event.button.x, event.button.y});
            return;
        default:
            return;
    }
}

void Kestrava::note_settings() {
    if (!settings_keeper_) return;
    const Uint32 flags = window ? SDL_GetWindowFlags(window.get()) : 0;
    const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    // The size kept is the window's own: not the screen's while fullscreen or maximized.
    std::optional<Point> size;
    if (window && !fullscreen && !(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
        size.emplace();
        SDL_GetWindowSize(window.get(), &size->x, &size->y);
    }
    settings_keeper_->change([&](UserSettings& kept) {
        kept.music_on = music_on;
        kept.music_volume = music_volume;
        kept.effect_volume = sfx_volume;
        kept.fullscreen = fullscreen;
        if (size && size->x >= UserSettings::MIN_WINDOW_SIDE && size->y >= UserSettings::MIN_WINDOW_SIDE &&
            size->x <= UserSettings::MAX_WINDOW_SIDE && size->y <= UserSettings::MAX_WINDOW_SIDE) {
            kept.window_width = size->x;
            kept.window_height = size->y;
        }
    });
}

void Kestrava::keep_settings_with(SettingsKeeper* keeper) {
    settings_keeper_ = keeper;
    if (!keeper) return;
    menu_memory_.choice.level = keeper->current().difficulty;
    menu_memory_.address = keeper->current().last_server;
}

void Kestrava::note_menu_memory() {
    if (!settings_keeper_) return;
    settings_keeper_->change([this](UserSettings& kept) {
        kept.difficulty = menu_memory_.choice.level;
        // Whatever was typed is kept only when it can be an address at all.
        if (UserSettings::valid_address(menu_memory_.address)) kept.last_server = menu_memory_.address;
    });
}

void Kestrava::handle_mouse_press(int button, Point pos) {
    if (button == SDL_BUTTON_RIGHT) {
        const std::vector<MatchCard> own = table_view().own_hand;
        for (int i = 0; i < static_cast<int>(own.size()); ++i) {
            if (BoardGeometry::bottom_slot(i).contains(pos.x, pos.y)) {
                open_zoom_on(card_for(own[i]));
                return;
            }
        }
        for (int k = static_cast<int>(table_view().other_hand_size) - 1; k >= 0; --k) {
            if (BoardGeometry::top_slot(k).contains(pos.x, pos.y)) {
                // The table shows only what a seat at it may see: otherwise the card's back.
                if (std::optional<MatchCard> card = visible_top_card(k)) {
                    open_zoom_on(card_for(*card));
                } else {
                    ui->open_zoom_on_back();
                }
                return;
            }
        }
    }
    bool left = button == SDL_BUTTON_LEFT;
    if (ui->zoom_card && (left || button == SDL_BUTTON_RIGHT)) {
        ui->close_zoom();
        return;
    }
    if (is_animating() || !left || replaying_) return;
    if (game_over()) {
        quit();
        return;
    }
    if (source_->other_to_move()) return;
    const SeatView view = table_view();
    if (view.phase == MatchPhase::Mulligan) {
        handle_mulligan_click(pos);
    } else if (end_turn_btn_rect.contains(pos.x, pos.y)) {
        submit(Move::end_turn(view.seat));
    } else if (view.plays_this_turn < Match::MAX_PLAYS_PER_TURN) {
        handle_card_click(pos);
    }
}

void Kestrava::open_zoom_on(const CardPtr& card) {
    SharedSurface picture;
    if (AssetPaths::assets_path) {
        std::filesystem::path enlarged = AssetPaths::cards_path / (card->name + "1.png");
        if (AssetPaths::exists(enlarged)) {
            SurfacePtr loaded = ImageLoader::load(enlarged, true, screen);
            if (loaded) picture = share_surface(std::move(loaded));
        }
    }
    if (!picture) picture = card->image;
    ui->open_zoom(card, picture);
}
