#!/usr/bin/env bash
# Coverage-guided fuzzing of the input dispatch with libFuzzer (clang), under AddressSanitizer and
# UndefinedBehaviorSanitizer: arbitrary bytes become frames of input events over a whole match,
# with the match's invariants checked after every frame. Starts from the saved inputs in
# tests/fuzz_regressions/; an input that breaks something is written as crash-* in the work
# directory: keep it in tests/fuzz_regressions/ next to the fix.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

bash "$root/scripts/install-deps.sh" --test
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKESTRAVA_FUZZ=ON -DKESTRAVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrava_event_fuzzer >/dev/null

work="$build/fuzz-work"
mkdir -p "$work/corpus"
cp "$root"/tests/fuzz_regressions/*.bin "$work/corpus/"
cd "$work"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/kestrava_event_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 corpus 2>&1 | tail -25
