// The frame loop: events, animation step, drawing, presenting, then sleeping to the 60 fps cap,
// until the players quit. A frame that would repeat the one on show is neither drawn nor
// presented: the loop then sleeps until input arrives.
#include "app/Settings.h"
#include "app/SettingsKeeper.h"
#include "game/Kestrava.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

namespace {
// While the computer is on its move: its pause ends, or its worker finishes, without any input.
constexpr int COMPUTER_WAIT_MS = 10;
}  // namespace

void Kestrava::draw() {
    SDL_Surface* frame = presenter ? presenter->frame() : screen;
    if (!frame) return;
    screen = frame;
    ui->screen = frame;
    ui->draw_all();
    paint_screens();
}

void Kestrava::present() {
    if (!presenter) return;
    // A window that asked to be repainted is shown whole; otherwise only what changed is redone.
    const std::optional<Rect> changed = ui ? ui->take_changed_area() : std::nullopt;
    if (presenter->present(repaint_requested ? std::nullopt : changed)) repaint_requested = false;
}

bool Kestrava::frame_due() const {
    if (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_MINIMIZED) return false;
    return repaint_requested || !ui->shows_current_frame();
}

void Kestrava::run_game() {
    while (handle_events()) {
        if (settings_keeper_) settings_keeper_->write_when_rested();
        step_replay();
        update();
        if (frame_due()) {
            draw();
            present();
            clock.tick(Settings::Fps);
        } else if (is_animating()) {
            clock.tick(Settings::Fps);  // a minimized window: what moves keeps its pace unseen
        } else {
            SDL_WaitEventTimeout(nullptr, computer_to_move() ? COMPUTER_WAIT_MS : IDLE_WAIT_MS);
        }
    }
    if (settings_keeper_) {
        note_menu_memory();
        settings_keeper_->write_now();
    }
}
