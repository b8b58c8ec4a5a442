#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/EventSource.h"

class Kestrava;
class TestGame;

// Plays one match headless, frame by frame as the real loop does: the frame's events pushed into
// SDL's queue, then handle_events, update and draw. After every frame it checks the invariants
// (CardLedger) and that no move happened in a frame whose clicks all arrived while something was
// moving or the zoom was open (MoveSnapshot), and stops at the first violation. A match that
// breaks an invariant or reaches a cap can be written out as a match record, to be replayed in
// the window (kestrava --replay FILE) and watched.
class MatchSimulator {
  public:
    struct Options {
        unsigned seed = 1;
        std::optional<std::filesystem::path> asset_root;
        // Turns after which an undecided match is given up (both sides may be left with nothing
        // playable once the deck is empty; the rules have no turn limit).
        int turn_cap = 300;
        long frame_cap = 500000;
        // Draw one frame in this many; frames with events are always drawn.
        int draw_every = 1;
        // Frames of right clicks and keys after the match is decided and everything has settled.
        int frames_after_victory = 3;
        // Where the record of a match that breaks an invariant or reaches a cap is written (as
        // seed-S.rec); none, no record.
        std::optional<std::filesystem::path> record_dir;
    };

    struct Outcome {
        long frames = 0;
        long drawn = 0;
        int turns = 0;
        bool victory = false;
        // Ended as a draw: a position in which nothing could change any more.
        bool ended_in_draw = false;
        // "seed S frame F: what went wrong", for the first violation.
        std::optional<std::string> violation;
        // Undecided when the turn cap or the frame cap stopped it.
        bool capped = false;
        // The record written for this match, if one was.
        std::optional<std::filesystem::path> record;
    };

    // A full match over a fresh controller, its events from a seeded EventChooser.
    static Outcome play_match(const Options& options);
    // Frames over an existing controller with any event source, until the source runs dry, the
    // match is decided and settled, a cap is reached, or an invariant breaks. With a record
    // directory, the game must be fresh from `options.seed` for its record to replay.
    static Outcome run(TestGame& game, EventSource& source, const Options& options);

    // The batch without the events that would end the process: window close always, and left
    // clicks while the match is decided and nothing moves (such a click quits the game).
    static std::vector<SDL_Event> without_quitting(const Kestrava& game, std::vector<SDL_Event> events);

  private:
    static Outcome play_frames(TestGame& game, EventSource& source, const Options& options);
    // Writes the record text into the directory; the file's path, or nothing (and a line on
    // standard error) when it cannot be written.
    static std::optional<std::filesystem::path> write_record(const std::filesystem::path& dir, unsigned seed,
                                                             const std::string& text);
};
