/*
 * Drives a game controller through a match one frame at a time and reports how it ended.
 * play_match builds the game and a seeded chooser and passes both to run, which wraps play_frames
 * and, given a record directory, collects the accepted moves around it. Within a frame the order
 * matters: filter the batch, snapshot, push, dispatch, compare, update, draw, then check the
 * ledger. SDL's event queue belongs to the whole process, so play_frames drains it at the start
 * and on each way out.
 */
#include "sim/MatchSimulator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "game/Kestrava.h"
#include "match/MatchRecord.h"
#include "sim/CardLedger.h"
#include "sim/EventChooser.h"
#include "sim/EventFactory.h"
#include "sim/MoveSnapshot.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

std::vector<SDL_Event> MatchSimulator::without_quitting(const Kestrava& game, std::vector<SDL_Event> events) {
    // Judged once for the whole batch, from the state before any of its events is dispatched.
    const bool left_click_quits = game.game_over() && !game.is_animating();
    std::erase_if(events, [left_click_quits](const SDL_Event& event) {
        if (event.type == SDL_QUIT) return true;
        return left_click_quits && event.type == SDL_MOUSEBUTTONDOWN &&
               event.button.button == SDL_BUTTON_LEFT;
    });
    return events;
}

MatchSimulator::Outcome MatchSimulator::play_match(const Options& options) {
    TestGame game(options.asset_root, options.seed);
    // Unsigned arithmetic wraps, so any seed is valid; seed 0 gives the chooser 17. Game and
    // events both follow from options.seed.
    EventChooser chooser(options.seed * 2654435761u + 17u);
    return run(game, chooser, options);
}

MatchSimulator::Outcome MatchSimulator::run(TestGame& test_game, EventSource& source,
                                            const Options& options) {
    if (!options.record_dir) return play_frames(test_game, source, options);
    // The moves the match accepted, written by the same writer as --record.
    std::ostringstream moves;
    test_game->record_to(&moves);
    Outcome outcome = play_frames(test_game, source, options);
    // The game holds a pointer to the local stream, so it must be detached before `moves` goes out
    // of scope.
    test_game->record_to(nullptr);
    if (outcome.violation || outcome.capped)
        outcome.record =
            write_record(*options.record_dir, options.seed, MatchRecord::header(options.seed) + moves.str());
    return outcome;
}

std::optional<std::filesystem::path> MatchSimulator::write_record(const std::filesystem::path& dir,
                                                                  unsigned seed, const std::string& text) {
    const std::filesystem::path path = dir / ("seed-" + std::to_string(seed) + ".rec");
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested next.
    out.close();
    if (error || !out) {
        std::fprintf(stderr, "match simulator: cannot write the record %s\n", path.string().c_str());
        return std::nullopt;
    }
    return path;
}

MatchSimulator::Outcome MatchSimulator::play_frames(TestGame& test_game, EventSource& source,
                                                    const Options& options) {
    Kestrava& game = test_game.game();
    EventFactory::drain();
    CardLedger ledger(game);
    Outcome outcome;
    // Completes the outcome for the first violation; callers return its result at once, so
    // `victory` and `capped` keep their false defaults.
    auto fail = [&](const std::string& what) {
        outcome.violation =
            "seed " + std::to_string(options.seed) + " frame " + std::to_string(outcome.frames) + ": " + what;
        outcome.turns = game.match().turn();
        EventFactory::drain();
        return outcome;
    };
    if (std::string fault = ledger.check(game); !fault.empty()) return fail("at the start, " + fault);

    int settled_frames = 0;
    while (outcome.frames < options.frame_cap && game.match().turn() < options.turn_cap) {
        // The counter only advances on frames that start decided and still. With the default of 3,
        // the values 0, 1 and 2 let three more frames run and the fourth visit leaves the loop.
        if (game.game_over() && !game.is_animating() && settled_frames++ >= options.frames_after_victory)
            break;
        std::optional<std::vector<SDL_Event>> batch = source.next_frame(game);
        if (!batch) break;
        ++outcome.frames;
        const std::vector<SDL_Event> events = without_quitting(game, std::move(*batch));

        const bool check_quiet = !events.empty() && !MoveSnapshot::batch_may_move(game, events);
        std::optional<MoveSnapshot> before;
        // Taken after filtering and before the push, so any difference found later comes from the
        // dispatch alone.
        if (check_quiet) before = MoveSnapshot::capture(game);
        const bool zoomed_before = game.ui->zoom_card != nullptr;
        if (!EventFactory::push_all(events))
            return fail(std::string("SDL refused an event: ") + SDL_GetError());
        game.handle_events();
        // Compared before update(), which may finish an animation and rightly change the match.
        if (before) {
            std::string moved = before->difference(game);
            if (!moved.empty()) {
                return fail(moved + (zoomed_before ? " while the zoom was open" : " while an animation ran"));
            }
        }
        game.update();
        // Testing for 1 or less first also keeps a zero out of the modulo. With 10, frames 10, 20
        // and so on are drawn, plus those with events left after filtering.
        if (options.draw_every <= 1 || outcome.frames % options.draw_every == 0 || !events.empty()) {
            game.draw();
            ++outcome.drawn;
        }
        if (std::string fault = ledger.check(game); !fault.empty()) return fail(fault);
    }
    outcome.turns = game.match().turn();
    outcome.victory = game.match().winner().has_value();
    outcome.ended_in_draw = game.match().drawn();
    // A match decided on the very frame that reaches a cap does not count as capped.
    outcome.capped =
        !game.match().decided() && (outcome.frames >= options.frame_cap || outcome.turns >= options.turn_cap);
    EventFactory::drain();
    return outcome;
}
