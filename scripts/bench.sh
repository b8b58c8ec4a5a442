#!/usr/bin/env bash
# Performance figures: builds the frame benchmark, the loop driver and the game (Release, in
# build-perf) and runs every measurement of the README's "Performance" section:
#   1. frame cost per table state, headless (kestrava_bench; extra arguments go to it);
#   2. under a private Xvfb: time from exec to the first frame and resident memory over the
#      fixture asset tree; CPU per present with the window-surface path the game chooses and
#      with SDL's accelerated-texture path; frames per second and CPU of the real loop with the
#      busy table (also paced by an exact timeline instead of the frame clock, for comparison)
#      and with the idle table; CPU of the game itself, idle: as shipped (music playing), without
#      the music file, and beside the fixture pictures (which hold no sounds);
#   3. under a second Xvfb of 1920 x 1080 with a window manager: the busy table in fullscreen,
#      scaled into the window (each frame rescales the part that changed).
# With --profile, it only runs the busy frame under callgrind and prints the costliest functions.
# Figures are noisy while other work runs on the machine: check `uptime` first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-perf"
seconds=10
bash "$root/scripts/install-deps.sh" --test

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrava_bench kestrava_loop_driver kestrava >/dev/null
bench="$build/bench/kestrava_bench"
driver="$build/bench/kestrava_loop_driver"
export SDL_AUDIODRIVER=dummy

if [ "${1:-}" = "--profile" ]; then
    command -v valgrind >/dev/null || { echo "bench: --profile needs valgrind" >&2; exit 1; }
    out="$(mktemp /tmp/kestrava-callgrind.XXXXXX)"
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*measure_rounds*' \
        "$bench" --short --only "busy play, pictures" 2>&1 | grep -E "refs|state|floor|busy"
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | grep -E '^ *[0-9,]+ \(' | head -40 | cut -c1-160
    rm -f "$out"
    exit 0
fi

echo "== load: $(uptime)"
echo
echo "== frame cost per state (headless, SDL dummy video driver)"
SDL_VIDEODRIVER=dummy "$bench" "$@"

# A private X server on the first free display from :97 up.
display=97
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
work="$(mktemp -d /tmp/kestrava-perf.XXXXXX)"
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
unset SDL_VIDEODRIVER

# utime + stime of a process, in clock ticks.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
ticks_per_second="$(getconf CLK_TCK)"
percent() { awk -v t="$1" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.1f %%", 100 * t / hz / s }'; }

# Runs the loop driver and adds what the X server spent meanwhile.
with_server_cpu() {
    local start end begin finish
    start="$(cpu_ticks "$xvfb_pid")"
    begin="$(date +%s.%N)"
    "$@"
    finish="$(date +%s.%N)"
    end="$(cpu_ticks "$xvfb_pid")"
    echo "X server (Xvfb) CPU meanwhile: $(percent $((end - start)) "$(awk -v a="$begin" -v b="$finish" 'BEGIN { print b - a }')") of one core"
}

echo
echo "== start-up over the fixture asset tree: first idle frame after exec, resident memory"
"$driver" assets "$work/fixture"
"$driver" startup "$work/fixture"

echo
echo "== presenting under Xvfb: the game's choice, then SDL's accelerated-texture default"
with_server_cpu "$driver" present --frames 600
with_server_cpu env SDL_FRAMEBUFFER_ACCELERATION=1 "$driver" present --frames 100

echo
echo "== the real loop under Xvfb for ${seconds} s: busy table (play animation always running, zoom open)"
with_server_cpu "$driver" busy --seconds "$seconds"
echo
echo "== the same busy loop paced by a fixed 60 Hz timeline instead of the frame clock (comparison)"
with_server_cpu "$driver" busy --seconds "$seconds" --exact-wait
echo
echo "== the real loop under Xvfb for ${seconds} s: idle table (zoom closed, nothing moving; frames drawn only when due)"
with_server_cpu "$driver" idle --seconds "$seconds"
echo
echo "== the same idle table presented through SDL's accelerated texture, for comparison"
with_server_cpu env SDL_FRAMEBUFFER_ACCELERATION=1 "$driver" idle --seconds "$seconds"

# Time on a CPU of one thread, in nanoseconds (the scheduler's own count: finer than the clock
# ticks of utime + stime, which are 10 ms each and too coarse for an idle process).
thread_ns() { awk '{ print $1 }' "/proc/$1/task/$2/schedstat"; }
# The same summed over every thread of the process.
process_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
share() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.2f %%", 100 * ns / 1e9 / s }'; }

# The game itself, untouched: started, left alone 2 s, then measured for $seconds s.
measure_game() {
    local binary="$1" label="$2" start end main_start main_end wakes_start wakes_end
    "$binary" >/dev/null 2>&1 &
    game_pid=$!
    sleep 2
    start="$(process_ns "$game_pid")"
    main_start="$(thread_ns "$game_pid" "$game_pid")"
    wakes_start="$(cat /proc/"$game_pid"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }')"
    sleep "$seconds"
    end="$(process_ns "$game_pid")"
    main_end="$(thread_ns "$game_pid" "$game_pid")"
    wakes_end="$(cat /proc/"$game_pid"/task/*/status | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }')"
    memory="$(awk '/^VmRSS|^VmHWM/ { printf "%s %.1f MB  ", $1, $2 / 1024 }' "/proc/$game_pid/status")"
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
    echo "$label: $(share $((end - start)) "$seconds") of one core over ${seconds} s" \
        "(main thread $(share $((main_end - main_start)) "$seconds"), the rest SDL's audio thread;" \
        "$(((wakes_end - wakes_start) / seconds)) sleeps a second); $memory"
}
echo
echo "== the game itself under Xvfb, idle in the mulligan (dummy audio driver)"
measure_game "$build/kestrava" "build-perf/kestrava, assets as shipped, music playing"
mkdir -p "$work/quiet"
cp "$build/kestrava" "$work/quiet/"
cp -r "$build/assets" "$work/quiet/assets"
rm -f "$work/quiet/assets/audio/bgm".*
measure_game "$work/quiet/kestrava" "the same without the music file (no music playing)"
mkdir -p "$work/game"
cp "$build/kestrava" "$work/game/"
"$driver" assets "$work/game/assets"
measure_game "$work/game/kestrava" "the same game beside the fixture pictures (no sounds, no music)"

# The busy table fullscreen on a full-HD screen: a second private server of 1920 x 1080 with a
# window manager, which is what carries out a fullscreen request.
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null || true
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
jwm >/dev/null 2>&1 &
wm_pid=$!
sleep 1
echo
echo "== the real loop under Xvfb 1920 x 1080 for ${seconds} s: busy table in desktop fullscreen (scaled)"
with_server_cpu "$driver" busy --seconds "$seconds" --fullscreen
kill "$wm_pid" 2>/dev/null || true
