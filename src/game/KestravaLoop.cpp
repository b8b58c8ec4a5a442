// The frame loop and the quit operation: events, animation step, drawing, presenting, then
// sleeping to the 60 fps cap. The process ends only through quit().
#include <cstdio>
#include <cstdlib>

#include "app/Console.h"
#include "app/Settings.h"
#include "game/Kestrava.h"
#include "game/MediaLibrary.h"
#include "view/GameUI.h"

void Kestrava::draw() {
    ui->draw_all();
}

void Kestrava::present() {
    SDL_UpdateWindowSurface(window.get());
}

void Kestrava::run_game() {
    while (handle_events()) {
        update();
        draw();
        present();
        clock.tick(Settings::Fps);
    }
    quit();
}

void Kestrava::quit() {
    MediaLibrary::shutdown();
    Console::output().flush();
    std::fflush(stdout);
    std::_Exit(0);
}
