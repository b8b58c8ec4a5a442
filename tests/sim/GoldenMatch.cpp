/*
 * Records a match as events, log, console output and picture digests, and plays the recorded
 * events again so that two results can be compared. record asks an EventSource for events and
 * stores them as it plays; replay takes them from the script instead. Both pin the start time
 * first, send their frames through the same run_frame and collect the rest in finish, so the two
 * differ only in where the events come from. format writes script and result as text, of which
 * parse_script reads back the frame count and the events.
 */
#include "sim/GoldenMatch.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "game/Kestrava.h"
#include "media/SurfaceLock.h"
#include "sim/EventFactory.h"
#include "sim/EventSource.h"
#include "sim/MatchSimulator.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"

namespace {
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr int FRAMES_AFTER_DECISION = 3;

std::uint64_t frame_digest(SDL_Surface* surface) {
    // A digest of 0 stands for a frame without a readable picture.
    if (!surface) return 0;
    SurfaceLock lock(surface);
    if (!lock.ok()) return 0;
    std::uint64_t state = FNV_OFFSET;
    // Only the pixel bytes of a row are hashed: 10 pixels of 4 bytes make 40. The padding up to
    // pitch may hold anything and would make equal pictures differ.
    const std::size_t row = static_cast<std::size_t>(surface->w) * surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
        state = GoldenMatch::digest(static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch,
                                    row, state);
    }
    return state;
}

// One frame as the loop runs it, its picture digested.
void run_frame(TestGame& test_game, const std::vector<SDL_Event>& events, GoldenMatch::Result& result) {
    Kestrava& game = test_game.game();
    // The events must be queued before handle_events runs, and the digest taken after draw, or it
    // would describe the picture of the frame before.
    EventFactory::push_all(events);
    game.handle_events();
    game.update();
    game.draw();
    result.frame_digests.push_back(frame_digest(game.screen));
}

// The start time in the log is the wall clock's; a recorded match shows a fixed one.
void pin_start_time(Kestrava& game) {
    const std::string prefix = "游戏开始时间: ";
    for (std::string& line : game.log_messages) {
        if (line.rfind(prefix, 0) == 0) line = prefix + "2000-01-01 00:00:00";
    }
}

void finish(TestGame& test_game, GoldenMatch::Result& result) {
    result.log = test_game.log();
    result.console = test_game.console().text();
    result.decided = test_game->game_over();
    EventFactory::drain();
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        // Doubling the backslash keeps a line break, written as backslash and n, apart from those
        // same two characters standing in the text itself.
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '\n') {
            out += "\\n";
        } else {
            out += ch;
        }
    }
    return out;
}

// The words and the order of the numbers must match parse_event, which reads them back. That
// function has no branch for "other", so such a line is refused on reading.
std::string event_text(const SDL_Event& e) {
    char text[96];
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            std::snprintf(text, sizeof text, "%s %d %d %d",
                          e.type == SDL_MOUSEBUTTONDOWN ? "press" : "release", e.button.button, e.button.x,
                          e.button.y);
            break;
        case SDL_MOUSEMOTION:
            std::snprintf(text, sizeof text, "motion %d %d", e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            std::snprintf(text, sizeof text, "wheel %d", e.wheel.y);
            break;
        case SDL_KEYDOWN:
            std::snprintf(text, sizeof text, "keydown %d %d", e.key.keysym.sym, e.key.repeat);
            break;
        case SDL_KEYUP:
            std::snprintf(text, sizeof text, "keyup %d", e.key.keysym.sym);
            break;
        default:
            std::snprintf(text, sizeof text, "other %u", e.type);
            break;
    }
    return text;
}

std::optional<SDL_Event> parse_event(std::istringstream& in) {
    std::string kind;
    in >> kind;
    int a = 0, b = 0, c = 0;
    if (kind == "press" || kind == "release") {
        if (!(in >> a >> b >> c)) return std::nullopt;
        return kind == "press" ? EventFactory::mouse_press(a, b, c) : EventFactory::mouse_release(a, b, c);
    }
    if (kind == "motion" && in >> a >> b) return EventFactory::mouse_motion(a, b);
    if (kind == "wheel" && in >> a) return EventFactory::wheel(a);
    if (kind == "keydown" && in >> a >> b) return EventFactory::key_press(a, b != 0);
    if (kind == "keyup" && in >> a) return EventFactory::key_release(a);
    return std::nullopt;
}
}  // namespace

std::uint64_t GoldenMatch::digest(const std::uint8_t* bytes, std::size_t size, std::uint64_t state) {
    for (std::size_t i = 0; i < size; ++i) {
        // Xor before multiply is the FNV-1a order. The returned state can be passed in again, so
        // hashing row by row gives the same value as hashing all rows in one piece.
        state ^= bytes[i];
        state *= 0x100000001b3ull;
    }
    return state;
}

GoldenMatch::Result GoldenMatch::record(TestGame& test_game, EventSource& source, long frame_cap,
                                        Script& script) {
    Kestrava& game = test_game.game();
    EventFactory::drain();
    pin_start_time(game);
    Result result;
    int settled = 0;
    while (static_cast<long>(script.frames.size()) < frame_cap) {
        // settled moves on only while the match is over and nothing is animating. Its values 0, 1
        // and 2 each let one more frame run, and at 3 the loop stops.
        if (game.game_over() && !game.is_animating() && settled++ >= FRAMES_AFTER_DECISION) break;
        std::optional<std::vector<SDL_Event>> batch = source.next_frame(game);
        if (!batch) break;
        // Filtered before it is stored, so the script holds exactly what was played and replay
        // needs no filter.
        script.frames.push_back(MatchSimulator::without_quitting(game, std::move(*batch)));
        run_frame(test_game, script.frames.back(), result);
    }
    finish(test_game, result);
    return result;
}

GoldenMatch::Result GoldenMatch::replay(TestGame& test_game, const Script& script, long frame_cap) {
    EventFactory::drain();
    pin_start_time(test_game.game());
    Result result;
    for (const auto& events : script.frames) {
        if (static_cast<long>(result.frame_digests.size()) >= frame_cap) break;
        run_frame(test_game, events, result);
    }
    finish(test_game, result);
    return result;
}

std::string GoldenMatch::format(const Script& script, const Result& result) {
    std::ostringstream out;
    out << "golden-match 1\n";
    out << "frames " << script.frames.size() << "\n";
    // A frame without events writes no line; only the frame count above shows that it was there.
    for (std::size_t f = 0; f < script.frames.size(); ++f) {
        for (const SDL_Event& event : script.frames[f])
            out << "event " << f << " " << event_text(event) << "\n";
    }
    out << "decided " << (result.decided ? "yes" : "no") << "\n";
    out << "log " << result.log.size() << "\n";
    for (const std::string& line : result.log) out << escaped(line) << "\n";
    std::vector<std::string> console_lines;
    std::string piece;
    for (char ch : result.console) {
        if (ch == '\n') {
            console_lines.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    console_lines.push_back(piece);  // what follows the last line end (empty when it ends in one)
    out << "console " << console_lines.size() << "\n";
    for (const std::string& line : console_lines) out << escaped(line) << "\n";
    out << "digests " << result.frame_digests.size() << "\n";
    // Equal neighbours share a line: A A A B becomes A x3 and B x1. The run starts at 1, so i
    // moves on in each round.
    for (std::size_t i = 0; i < result.frame_digests.size();) {
        std::size_t run = 1;
        while (i + run < result.frame_digests.size() &&
               result.frame_digests[i + run] == result.frame_digests[i])
            ++run;
        char text[48];
        std::snprintf(text, sizeof text, "%016" PRIx64 " x%zu\n", result.frame_digests[i], run);
        out << text;
        i += run;
    }
    return out.str();
}

std::optional<GoldenMatch::Script> GoldenMatch::parse_script(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    Script script;
    if (!std::getline(in, line) || line != "golden-match 1") {
        problem = "not a recorded match";
        return std::nullopt;
    }
    std::size_t frames = 0;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "frames %zu", &frames) != 1) {
        problem = "no frame count";
        return std::nullopt;
    }
    // Sized up front, so that frames without an event line exist as empty ones and are replayed
    // too.
    script.frames.resize(frames);
    // Stops at the first line that is not an event, so the results written after the events are
    // not looked at.
    while (std::getline(in, line) && line.rfind("event ", 0) == 0) {
        std::istringstream fields(line.substr(6));
        std::size_t frame = 0;
        fields >> frame;
        std::optional<SDL_Event> event = parse_event(fields);
        // Meeting the end of the line at the last number sets only eofbit, which leaves fields
        // true. The frame index is tested before it is used: with 3 frames, 0 to 2 pass.
        if (!fields || !event || frame >= frames) {
            problem = "bad event line: " + line;
            return std::nullopt;
        }
        script.frames[frame].push_back(*event);
    }
    return script;
}

bool write_golden_assets(const std::filesystem::path& root) {
    // The numbers are fixed here, so that callers differ only in the root they name.
    return write_plain_asset_tree(root, 300, 200, 40);
}
