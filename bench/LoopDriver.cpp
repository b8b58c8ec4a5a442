// The loop driver: runs the game's own frame loop body -- handle_events, update, draw, present,
// frame clock -- on a real display (e.g. Xvfb) with a bench table, and reports frames per second
// and the process's CPU time; or measures presenting alone.
//
// Usage: kestrava_loop_driver busy|idle|present [--seconds S] [--frames N] [--exact-wait]
//        kestrava_loop_driver assets DIR
//   busy     the busy table (both hands full, revealed Headquarters, long log, play animation
//            always running, zoom open) for S seconds (default 10)
//   idle     the same table with the zoom closed and nothing moving, for S seconds
//   present  one full-window fill + present, N times (default 600) without the frame clock:
//            CPU per present of the window surface path SDL chose
//   --exact-wait  replaces the frame clock's wait, which rounds up to whole milliseconds from
//            the previous frame's start, by a sleep to the next tick of a fixed 60 Hz timeline:
//            shows what the loop holds when the clock's rounding is not the bound (a comparison
//            only; the game keeps its clock)
//   assets   writes the fixture asset tree into DIR and keeps it (to run the game itself on it)
// The window surface path follows the game's own choice; SDL_FRAMEBUFFER_ACCELERATION=1 in the
// environment overrides it and gives the accelerated-texture path for comparison.
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "BenchAssets.h"
#include "BenchTable.h"
#include "app/Settings.h"
#include "game/MediaLibrary.h"
#include "media/Drawing.h"
#include "view/GameUI.h"

namespace {
double seconds_of(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// utime + stime of this process from /proc/self/stat, in seconds.
double proc_cpu_seconds() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the command name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void describe_surface_path(Kestrava& game) {
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const bool texture = SDL_GetWindowData(game.window.get(), "_SDL_WindowTextureData") != nullptr;
    std::printf("video driver %s, framebuffer acceleration hint %s: window surface %s\n",
                SDL_GetCurrentVideoDriver(), hint ? hint : "(unset)",
                texture ? "backed by an accelerated texture" : "presented by the driver's own framebuffer");
}

// Sleeps until the next tick of a fixed 60 Hz timeline, to the nanosecond; a frame that ran
// past its tick starts the timeline again from now.
void sleep_until_next_tick(timespec& tick) {
    tick.tv_nsec += 1000000000L / Settings::Fps;
    if (tick.tv_nsec >= 1000000000L) {
        tick.tv_nsec -= 1000000000L;
        ++tick.tv_sec;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > tick.tv_sec || (now.tv_sec == tick.tv_sec && now.tv_nsec >= tick.tv_nsec)) {
        tick = now;
        return;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr) == EINTR) {
    }
}

int run_loop(Kestrava& game, BenchTable& table, double seconds, bool exact_wait) {
    // One frame first, so that start-up work does not count.
    table.step();
    game.draw();
    game.present();
    const double wall0 = seconds_of(CLOCK_MONOTONIC);
    const double cpu0 = proc_cpu_seconds();
    const double precise0 = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    int frames = 0;
    timespec tick{};
    clock_gettime(CLOCK_MONOTONIC, &tick);
    while (seconds_of(CLOCK_MONOTONIC) - wall0 < seconds) {
        game.handle_events();
        table.step();
        game.draw();
        game.present();
        if (exact_wait) {
            sleep_until_next_tick(tick);
        } else {
            game.clock.tick(Settings::Fps);
        }
        ++frames;
    }
    const double wall = seconds_of(CLOCK_MONOTONIC) - wall0;
    const double cpu = proc_cpu_seconds() - cpu0;
    const double precise = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - precise0;
    std::printf("%d frames in %.2f s: %.1f fps\n", frames, wall, frames / wall);
    std::printf("process CPU (/proc utime+stime): %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("process CPU (clock_gettime):     %.3f s = %.2f %% of one core, %.3f ms per frame\n", precise,
                100.0 * precise / wall, 1e3 * precise / frames);
    return 0;
}

int run_present(Kestrava& game, int frames) {
    for (int i = 0; i < 10; ++i) {
        Drawing::fill_all(game.screen, Color{245, 245, 220});
        game.present();
    }
    double present_cpu = 0.0;
    double present_wall = 0.0;
    const double cpu0 = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < frames; ++i) {
        Drawing::fill_all(game.screen, Color{static_cast<Uint8>(i), 245, 220});
        const double cpu_before = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
        const double wall_before = seconds_of(CLOCK_MONOTONIC);
        game.present();
        present_cpu += seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu_before;
        present_wall += seconds_of(CLOCK_MONOTONIC) - wall_before;
    }
    const double cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::printf(
        "%d presents of a 1200 x 800 frame: %.3f ms CPU (all threads of this process) and %.3f ms wall "
        "per present; with the fill %.3f ms CPU per frame\n",
        frames, 1e3 * present_cpu / frames, 1e3 * present_wall / frames, 1e3 * cpu / frames);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s busy|idle|present [--seconds S] [--frames N] [--exact-wait] | assets DIR\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "assets" && argc == 3) {
        BenchAssets written(true, argv[2]);
        return written.ok() ? 0 : 1;
    }
    double seconds = 10.0;
    int frames = 600;
    bool exact_wait = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--exact-wait")) {
            exact_wait = true;
        }
    }
    if (mode != "busy" && mode != "idle" && mode != "present") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!MediaLibrary::init()) {
        std::fprintf(stderr, "SDL video did not start: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        BenchAssets pictures(true);
        if (!pictures.ok()) {
            std::fprintf(stderr, "could not write the fixture asset tree\n");
            return 1;
        }
        BenchTable table(pictures.root(),
                         mode == "busy" ? BenchTable::State::BusyPlay : BenchTable::State::Play);
        Kestrava& game = table.game();
        describe_surface_path(game);
        status = mode == "present" ? run_present(game, frames) : run_loop(game, table, seconds, exact_wait);
    }
    MediaLibrary::shutdown();
    return status;
}
