// The loop driver: runs the game's own frame loop body -- handle_events, update, draw, present,
// frame clock -- on a real display (e.g. Xvfb) with a bench table, and reports frames per second
// and the process's CPU time; or measures presenting alone.
//
// Usage: kestrava_loop_driver busy|idle|present [--seconds S] [--frames N] [--exact-wait] [--fullscreen]
//        kestrava_loop_driver assets DIR
//        kestrava_loop_driver startup DIR [--runs N]
//   busy     the busy table (both hands full, revealed Headquarters, long log, play animation
//            always running, zoom open) for S seconds (default 10)
//   idle     the same table with the zoom closed and nothing moving, for S seconds; the loop
//            draws only the frames the game's own loop would draw, and otherwise waits for input
//   present  one full-window fill + present, N times (default 600) without the frame clock:
//            CPU per present of the window surface path SDL chose
//   --fullscreen  switches the window to desktop fullscreen first (the table is then scaled)
//   startup  starts this program afresh N times (default 11); each builds the controller as the
//            game does over the asset tree DIR (written before by `assets DIR`), draws and
//            presents the first frame; reports the median time from just before the exec to that
//            frame and the resident memory; the last run then plays the busy table with the zoom
//            open for 2 s and reports the resident and peak memory
//   --exact-wait  replaces the frame clock's wait, which rounds up to whole milliseconds from
//            the previous frame's start, by a sleep to the next tick of a fixed 60 Hz timeline:
//            shows what the loop holds when the clock's rounding is not the bound (a comparison
//            only; the game keeps its clock)
//   assets   writes the fixture asset tree into DIR and keeps it (to run the game itself on it)
// The window surface path follows the game's own choice; SDL_FRAMEBUFFER_ACCELERATION=1 in the
// environment overrides it and gives the accelerated-texture path for comparison.
#include <SDL.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchAssets.h"
#include "BenchTable.h"
#include "app/AssetPaths.h"
#include "app/Settings.h"
#include "game/MediaLibrary.h"
#include "media/Drawing.h"
#include "media/PicturePreload.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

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

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Switches to desktop fullscreen and waits (at most 3 s) until the window has changed size.
void go_fullscreen(Kestrava& game) {
    int w0 = 0;
    int h0 = 0;
    SDL_GetWindowSize(game.window.get(), &w0, &h0);
    game.presenter->toggle_fullscreen();
    for (int i = 0; i < 300; ++i) {
        game.handle_events();
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(game.window.get(), &w, &h);
        if (w != w0 || h != h0) break;
        SDL_Delay(10);
    }
    game.handle_events();
    game.draw();
    game.present();
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(game.window.get(), &w, &h);
    std::printf("window %d x %d pixels, table %s\n", w, h,
                game.presenter->scaling() ? "scaled into it" : "drawn straight onto it");
}

// The game's own loop body, with the bench table's step in place of the animation step: a frame
// is drawn and presented only when due, and otherwise the loop waits for input.
int run_loop(Kestrava& game, BenchTable& table, double seconds, bool exact_wait) {
    // One frame first, so that start-up work does not count.
    table.step();
    game.draw();
    game.present();
    const double wall0 = seconds_of(CLOCK_MONOTONIC);
    const double cpu0 = proc_cpu_seconds();
    const double precise0 = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    int frames = 0;
    int loops = 0;
    timespec tick{};
    clock_gettime(CLOCK_MONOTONIC, &tick);
    while (seconds_of(CLOCK_MONOTONIC) - wall0 < seconds) {
        ++loops;
        game.handle_events();
        table.step();
        if (!game.frame_due()) {
            SDL_WaitEventTimeout(nullptr, Kestrava::IDLE_WAIT_MS);
            continue;
        }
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
    std::printf("%d frames drawn in %.2f s (%d passes of the loop): %.1f fps\n", frames, wall, loops,
                frames / wall);
    std::printf("process CPU (/proc utime+stime): %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("process CPU (clock_gettime):     %.3f s = %.2f %% of one core, %.3f ms per frame drawn\n",
                precise, 100.0 * precise / wall, frames ? 1e3 * precise / frames : 0.0);
    return 0;
}

// One start-up, in a process exec'd by run_startup_series at `exec_ns` (CLOCK_MONOTONIC): builds
// the controller over the asset tree, draws and presents the first frame, and prints the seconds
// from the exec to that frame and the resident memory then; with `busy`, then runs the busy table
// with the zoom open for 2 s and prints the resident and peak memory after it.
int run_startup_once(const char* asset_root, long long exec_ns, bool busy) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // As the game's main: the asset tree resolved and the background's decoding begun first.
    AssetPaths::resolve(asset_root);
    std::optional<PicturePreload> background;
    if (AssetPaths::assets_path && AssetPaths::exists(AssetPaths::ui_path / "background.png"))
        background.emplace(AssetPaths::ui_path / "background.png", Settings::width, Settings::height);
    if (!MediaLibrary::init()) {
        std::fprintf(stderr, "SDL video did not start: %s\n", SDL_GetError());
        return 1;
    }
    {
        BenchTable mulligan(asset_root, BenchTable::State::Mulligan, background ? &*background : nullptr);
        mulligan.game().handle_events();
        mulligan.game().draw();
        mulligan.game().present();
        const double first_frame = seconds_of(CLOCK_MONOTONIC) - static_cast<double>(exec_ns) * 1e-9;
        std::printf("%.4f %.1f\n", first_frame, status_kb("VmRSS") / 1024.0);
    }
    if (busy) {
        BenchTable table(asset_root, BenchTable::State::BusyPlay);
        const double until = seconds_of(CLOCK_MONOTONIC) + 2.0;
        while (seconds_of(CLOCK_MONOTONIC) < until) {
            table.game().handle_events();
            table.step();
            table.game().draw();
            table.game().present();
            table.game().clock.tick(Settings::Fps);
        }
        std::printf("%.1f %.1f\n", status_kb("VmRSS") / 1024.0, status_kb("VmHWM") / 1024.0);
    }
    MediaLibrary::shutdown();
    return 0;
}

// Starts this program again by exec `runs` times (the last run with the busy stretch), each
// timed from just before its exec, and reports the median and range of the time to the first
// frame: a single start-up varies by tens of milliseconds on a shared machine.
int run_startup_series(const char* self, const char* asset_root, int runs) {
    std::vector<double> firsts;
    std::vector<double> resident;
    std::string busy_line;
    for (int run = 0; run < runs; ++run) {
        const bool busy = run == runs - 1;
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return 1;
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            dup2(pipe_ends[1], STDOUT_FILENO);
            close(pipe_ends[0]);
            close(pipe_ends[1]);
            const std::string exec_ns =
                std::to_string(static_cast<long long>(seconds_of(CLOCK_MONOTONIC) * 1e9));
            // This very program, however it was started (argv[0] may be a name found on the PATH).
            execl("/proc/self/exe", self, "startup-once", asset_root, exec_ns.c_str(),
                  busy ? "busy" : "first", nullptr);
            _exit(127);
        }
        close(pipe_ends[1]);
        std::string output;
        char chunk[256];
        for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            output.append(chunk, static_cast<std::size_t>(got));
        }
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        std::istringstream lines(output);
        double first = 0.0;
        double rss = 0.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(lines >> first >> rss)) {
            std::fprintf(stderr, "start-up run %d failed\n", run + 1);
            return 1;
        }
        firsts.push_back(first);
        resident.push_back(rss);
        if (busy) {
            double after = 0.0;
            double peak = 0.0;
            if (lines >> after >> peak) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "after 2 s of busy play with the zoom open: resident %.1f MB, peak %.1f MB",
                              after, peak);
                busy_line = text;
            }
        }
    }
    std::vector<double> sorted = firsts;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::sort(resident.begin(), resident.end());
    std::printf(
        "first idle frame presented %.3f s after exec (median of %d runs, each timed from just before "
        "its exec; fastest %.3f s, slowest %.3f s); resident memory then %.1f MB\n",
        median, runs, sorted.front(), sorted.back(), resident[resident.size() / 2]);
    std::printf("%s\n", busy_line.c_str());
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
                     "usage: %s busy|idle|present [--seconds S] [--frames N] [--exact-wait] [--fullscreen] | "
                     "assets DIR | startup DIR [--runs N]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "assets" && argc == 3) {
        BenchAssets written(true, argv[2]);
        return written.ok() ? 0 : 1;
    }
    if (mode == "startup" && (argc == 3 || argc == 5)) {
        const int runs = argc == 5 && !std::strcmp(argv[3], "--runs") ? std::max(1, std::atoi(argv[4])) : 11;
        return run_startup_series(argv[0], argv[2], runs);
    }
    if (mode == "startup-once" && argc == 5)
        return run_startup_once(argv[2], std::atoll(argv[3]), !std::strcmp(argv[4], "busy"));
    double seconds = 10.0;
    int frames = 600;
    bool exact_wait = false;
    bool fullscreen = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--exact-wait")) {
            exact_wait = true;
        } else if (!std::strcmp(argv[i], "--fullscreen")) {
            fullscreen = true;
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
        if (fullscreen) go_fullscreen(game);
        status = mode == "present" ? run_present(game, frames) : run_loop(game, table, seconds, exact_wait);
    }
    MediaLibrary::shutdown();
    return status;
}
