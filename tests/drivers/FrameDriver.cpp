// A headless run of the game for memory checkers (scripts/valgrind.sh): builds the controller over
// a given asset tree, plays a few hundred frames of a match through pushed SDL events (handle_events,
// update and draw every frame), checks the match's invariants after each, and ends the way the game
// ends: a left click once the match is decided ends the loop, and everything is taken down in
// order (also when the frames run out first).
//
//   kestrava_frame_driver write-assets DIR     writes every picture and sound effect under DIR
//   kestrava_frame_driver play DIR [FRAMES] [SEED]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/MediaLibrary.h"
#include "sim/EventChooser.h"
#include "sim/EventFactory.h"
#include "sim/MatchSimulator.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"

namespace {

int write_assets(const std::filesystem::path& root) {
    const bool written = write_plain_asset_tree(root, 1200, 800, 120);
    if (!written)
        std::fprintf(stderr, "frame driver: could not write the asset tree under %s\n", root.c_str());
    return written ? 0 : 1;
}

int play(const std::filesystem::path& root, long frames, unsigned seed) {
    MatchSimulator::Outcome outcome;
    {
        TestGame game(root, seed);
        EventChooser chooser(seed);
        MatchSimulator::Options options;
        options.seed = seed;
        options.frame_cap = frames;
        options.asset_root = root;
        outcome = MatchSimulator::run(game, chooser, options);
        std::printf("frame driver: frames=%ld turns=%d victory=%s violations=%d log_lines=%zu\n",
                    outcome.frames, outcome.turns, outcome.victory ? "yes" : "no", outcome.violation ? 1 : 0,
                    game->log_messages.size());
        if (outcome.violation) {
            std::printf("frame driver: %s\n", outcome.violation->c_str());
            return 1;
        }
        std::fflush(stdout);
        if (game->game_over() && !game->is_animating()) {
            // The game's own way out: a left click on the decided match ends the loop.
            EventFactory::push_all({EventFactory::mouse_press(SDL_BUTTON_LEFT, 600, 400)});
            if (game->handle_events() || !game->quit_requested()) {
                std::printf("frame driver: the quit click did not end the loop\n");
                return 1;
            }
        }
    }
    MediaLibrary::shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write-assets" && argc == 3) return write_assets(argv[2]);
    if (mode == "play" && argc >= 3 && argc <= 5) {
        const long frames = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 400;
        const unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1;
        return play(argv[2], frames > 0 ? frames : 400, seed);
    }
    std::fprintf(stderr, "usage: %s write-assets DIR | play DIR [FRAMES] [SEED]\n", argv[0]);
    return 2;
}
