#!/usr/bin/env bash
# Renews the screenshots in docs/screenshots/: builds the game if needed, then plays one match in
# its real window under a private Xvfb with the shipped asset pack and saves four pictures of it,
# and one more match without any asset for fallback-mulligan.png (the drawn fallback look).
# Usage: bash scripts/screenshots.sh [BUILD_DIR]   (default: build/, as scripts/play.sh makes it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
bash "$root/scripts/install-deps.sh" --test
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BUILD_TESTS=OFF \
        -DKESTRAVA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)" --target kestrava
python3 "$root/scripts/take_screenshots.py" "$build_dir/kestrava" "$root/docs/screenshots" "$root/assets"
fallback="$(mktemp -d)"
trap 'rm -rf "$fallback"' EXIT
python3 "$root/scripts/take_screenshots.py" "$build_dir/kestrava" "$fallback" "" fallback-
cp "$fallback/fallback-mulligan.png" "$root/docs/screenshots/"
