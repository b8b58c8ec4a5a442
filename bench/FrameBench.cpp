// The frame benchmark: builds real match controllers headless (SDL's dummy video driver) over a
// fixture asset tree and measures what one frame costs -- the view's draw plus presenting --
// in the table's typical states, against the floor of one full-window fill plus presenting.
//
// Usage: kestrava_bench [--rounds N] [--frames N] [--short] [--only TEXT]
//   Each round draws N frames of every state in turn (states interleaved, so a burst of load on
//   a shared machine spreads over all of them); the first round only warms up. Reported: the
//   median thread CPU time per frame, its ratio to the floor, and the median wall time.
//   --short draws a few frames only, for running under callgrind; --only keeps the floor and
//   the states whose label contains TEXT.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchAssets.h"
#include "BenchTable.h"
#include "game/MediaLibrary.h"
#include "media/Drawing.h"
#include "view/GameUI.h"

namespace {
const std::string IDLE_MULLIGAN = "idle mulligan, all pictures";
const std::string BUSY = "busy play, pictures";
const std::string BUSY_UNKEPT = "busy play, nothing kept";
const std::string BUSY_SCALED = "busy play, window 1920 x 1080 (scaled)";

double now_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One measured case: the untimed step between frames and the timed frame itself.
struct Case {
    std::string label;
    std::function<void()> step;
    std::function<void()> frame;
    std::vector<double> cpu_ms;
    std::vector<double> wall_ms;
};

// One round: `frames` frames of every case in turn, each frame timed on its own.
void run_round(std::vector<Case>& cases, int frames, bool record) {
    for (Case& c : cases) {
        for (int i = 0; i < frames; ++i) {
            c.step();
            const double cpu0 = now_ms(CLOCK_THREAD_CPUTIME_ID);
            const double wall0 = now_ms(CLOCK_MONOTONIC);
            c.frame();
            const double cpu1 = now_ms(CLOCK_THREAD_CPUTIME_ID);
            const double wall1 = now_ms(CLOCK_MONOTONIC);
            if (record) {
                c.cpu_ms.push_back(cpu1 - cpu0);
                c.wall_ms.push_back(wall1 - wall0);
            }
        }
    }
}

// Separate entry points, so that a profiler can collect the measured rounds alone
// (valgrind --tool=callgrind --toggle-collect='*measure_rounds*').
[[gnu::noinline]] void warm_up(std::vector<Case>& cases, int frames) {
    run_round(cases, frames, false);
}

[[gnu::noinline]] void measure_rounds(std::vector<Case>& cases, int rounds, int frames) {
    for (int r = 0; r < rounds; ++r) run_round(cases, frames, true);
}

Case table_case(const std::string& label, BenchTable& table) {
    return Case{label,
                [&table] { table.step(); },
                [&table] {
                    table.game().draw();
                    table.game().present();
                },
                {},
                {}};
}
}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int rounds = 6;
    int frames = 60;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::max(2, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--short")) {
            rounds = 2;
            frames = 8;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--frames N] [--short] [--only TEXT]\n", argv[0]);
            return 2;
        }
    }
    if (!MediaLibrary::init()) {
        std::fprintf(stderr, "SDL video did not start: %s\n", SDL_GetError());
        return 1;
    }

    {
        BenchAssets plain(false);
        BenchAssets pictures(true);
        if (!plain.ok() || !pictures.ok()) {
            std::fprintf(stderr, "could not write the fixture asset tree\n");
            return 1;
        }
        using State = BenchTable::State;
        BenchTable mulligan_plain(plain.root(), State::Mulligan);
        BenchTable mulligan(pictures.root(), State::Mulligan);
        BenchTable play(pictures.root(), State::Play);
        BenchTable play_zoomed(pictures.root(), State::Play);
        play_zoomed.game().open_zoom_on(play_zoomed.game().card_for(
            play_zoomed.game().match().seat(play_zoomed.game().table_seat()).hand.front()));
        BenchTable busy(pictures.root(), State::BusyPlay);
        BenchTable victory(pictures.root(), State::Victory);
        BenchTable busy_uncached(pictures.root(), State::BusyPlay);
        busy_uncached.game().ui->caching_enabled = false;
        // The same busy table in a window of a common full-HD screen: the table is smooth-scaled
        // to 1620 x 1080 between bars, each present redoing the band the moving card changed.
        BenchTable busy_scaled(pictures.root(), State::BusyPlay);
        SDL_SetWindowSize(busy_scaled.game().window.get(), 1920, 1080);
        busy_scaled.game().handle_events();

        Kestrava& floor_game = mulligan_plain.game();
        std::vector<Case> cases;
        cases.push_back(Case{"floor: one full-window fill + present",
                             [] {},
                             [&floor_game] {
                                 Drawing::fill_all(floor_game.screen, Color{245, 245, 220});
                                 floor_game.present();
                             },
                             {},
                             {}});
        cases.push_back(table_case("idle mulligan, no pictures", mulligan_plain));
        cases.push_back(table_case(IDLE_MULLIGAN, mulligan));
        cases.push_back(table_case("idle play, pictures (zoom closed)", play));
        cases.push_back(table_case("idle play, zoom open", play_zoomed));
        cases.push_back(table_case(BUSY, busy));
        cases.push_back(table_case("victory + play animation", victory));
        cases.push_back(table_case(BUSY_UNKEPT, busy_uncached));
        cases.push_back(table_case(BUSY_SCALED, busy_scaled));

        if (!only.empty()) {
            std::erase_if(cases, [&only](const Case& c) {
                return c.label.rfind("floor", 0) != 0 && c.label.find(only) == std::string::npos;
            });
        }
        warm_up(cases, frames);
        measure_rounds(cases, rounds - 1, frames);

        const double floor_ms = median(cases.front().cpu_ms);
        std::printf("%d frames per state (%d rounds of %d after one warm-up round)\n\n",
                    (rounds - 1) * frames, rounds - 1, frames);
        std::printf("%-40s %12s %10s %12s\n", "state", "CPU ms/frm", "x floor", "wall ms/frm");
        std::map<std::string, double> medians;
        for (const Case& c : cases) {
            const double cpu = median(c.cpu_ms);
            medians[c.label] = cpu;
            std::printf("%-40s %12.3f %10.2f %12.3f\n", c.label.c_str(), cpu, cpu / floor_ms,
                        median(c.wall_ms));
        }
        if (only.empty()) {
            const double busy_ratio = medians[BUSY] / floor_ms;
            const double kept_gain = medians[BUSY_UNKEPT] / medians[BUSY];
            const double idle_ratio = medians[IDLE_MULLIGAN] / floor_ms;
            std::printf("\ngoals:\n");
            std::printf("  busy play <= 3x floor:                 %6.2fx  %s\n", busy_ratio,
                        busy_ratio <= 3 ? "met" : "NOT met");
            std::printf("  busy play >= 8x cheaper than unkept:   %6.2fx  %s\n", kept_gain,
                        kept_gain >= 8 ? "met" : "NOT met");
            std::printf("  idle mulligan (pictures) <= 3x floor:  %6.2fx  %s\n", idle_ratio,
                        idle_ratio <= 3 ? "met" : "NOT met");
            const double scaled_ms = medians[BUSY_SCALED];
            std::printf("  busy play scaled to 1920 x 1080 within one 60 Hz frame (16.7 ms): %.2f ms  %s\n",
                        scaled_ms, scaled_ms < 1000.0 / 60 ? "met" : "NOT met");
        }
    }
    MediaLibrary::shutdown();
    return 0;
}
