#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "game/Kestrava.h"
#include "media/PicturePreload.h"

// A real match controller put into one of the table states the frame measurements need, and
// kept there: in the busy states the play animation is started again whenever it ends, so
// every frame has a card in flight. Builds the controller exactly as start-up does, on the
// asset tree given and whatever video driver SDL was told to use.
class BenchTable {
  public:
    enum class State {
        Mulligan,  // the opening mulligan, untouched: nothing moves
        Play,      // both hands full, both Headquarters revealed, a long log, nothing moving
        BusyPlay,  // Play with the play animation running and the zoom open on an enlarged picture
        Victory,   // the victory screen with the winning card's play animation over it
    };

    // The table background is taken from `background` when that preload is of its file.
    BenchTable(const std::filesystem::path& asset_root, State state, PicturePreload* background = nullptr);

    Kestrava& game() { return *game_; }
    // The step the loop takes between two frames: advances the animation, restarting it when
    // the state keeps one running.
    void step();
    static std::string name_of(State state);

  private:
    void start_play_animation();

    std::unique_ptr<Kestrava> game_;
    State state_;
    CardPtr flying_card_;
};
