#!/usr/bin/env bash
# Runs the game headless under valgrind's memcheck over a full asset tree (every picture, the
# zoom pictures, a real font, the music and all sound effects) and fails on any memory error or
# definite leak. The game itself can't be scripted without a window, so tests/drivers/FrameDriver
# builds the controller over the tree and plays it frame by frame through pushed SDL events,
# drawing every frame: once for 400 frames ending with an orderly teardown, and once through a
# whole match ending with the game's own quit on a left click after the victory.
# Usage: scripts/valgrind.sh   (about a minute; kept out of the default CI run, which needs no valgrind)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-rel"

bash "$root/scripts/install-deps.sh" --test
if ! command -v valgrind >/dev/null; then
    [ "$(id -u)" -eq 0 ] || { echo "valgrind.sh: valgrind is not installed" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi
cmake -S "$root" -B "$build" -DKESTRAVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrava_frame_driver >/dev/null
driver="$build/tests/kestrava_frame_driver"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
assets="$tree/assets"
"$driver" write-assets "$assets"
font="$(fc-match -f '%{file}' 'Noto Sans CJK SC:lang=zh-cn')"
cp "$font" "$assets/NotoSansSC-VariableFont_wght.ttf"
cp "$root/tests/fixtures/tone.ogg" "$assets/audio/bgm.ogg"
echo "asset tree: $(find "$assets" -type f | wc -l) files, font from $font"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run() {
    echo "== valgrind: frame driver play $* =="
    set +e
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --track-origins=yes --num-callers=30 \
        "$driver" play "$assets" "$@" 2>&1 | tee "$tree/valgrind.txt" |
        grep -E "frame driver|ERROR SUMMARY|definitely lost|Invalid|uninitialised|Mismatched"
    local status="${PIPESTATUS[0]}"  # valgrind's own status, not the filter's
    set -e
    if [ "$status" -ne 0 ]; then
        cp "$tree/valgrind.txt" "$build/valgrind-failure.txt"
        echo "valgrind found errors: the full report is in $build/valgrind-failure.txt" >&2
    fi
    return "$status"
}
run 400 1
run 100000 3
echo "valgrind: 0 errors, no definite leaks"
