#!/usr/bin/env bash
# One command to play: installs what is missing, builds the game and starts it. Without
# arguments the game starts as `kestrava` does (a match at one table); arguments go to the game,
# e.g. `bash scripts/play.sh --menu` for the start screen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BUILD_TESTS=OFF -DKESTRAVA_BUILD_BENCH=OFF
exec "$root/build/kestrava" "$@"
