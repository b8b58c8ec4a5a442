#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class EventSource;
class TestGame;

// A match kept as evidence of what the game does: the input events of every frame, and the log,
// the console text and a digest of every drawn frame that came out of them. Played frame by
// frame the way the game's loop runs (events, input dispatch, animation step, drawing).
class GoldenMatch {
  public:
    struct Script {
        std::vector<std::vector<SDL_Event>> frames;
    };
    struct Result {
        std::vector<std::string> log;
        std::string console;
        std::vector<std::uint64_t> frame_digests;
        bool decided = false;
    };

    // Plays events from `source` until the match is decided and settled or `frame_cap` frames
    // have run, keeping the events in `script`. Events that would quit are left out.
    static Result record(TestGame& game, EventSource& source, long frame_cap, Script& script);
    // Plays the script's frames, all of them (or `frame_cap`, whichever is less).
    static Result replay(TestGame& game, const Script& script, long frame_cap);

    // The fixture text: header, events by frame, log, console, frame digests run-length coded.
    static std::string format(const Script& script, const Result& result);
    // The events of a fixture text, or nothing with `problem` set.
    static std::optional<Script> parse_script(const std::string& text, std::string& problem);
    // FNV-1a over `size` bytes, continuing from `state`.
    static std::uint64_t digest(const std::uint8_t* bytes, std::size_t size, std::uint64_t state);
};

// The small asset tree the recorded matches with pictures use: every card picture (and zoom
// picture), the interface pictures and the sound effects, no music and no font.
bool write_golden_assets(const std::filesystem::path& root);
