#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer (clang), under AddressSanitizer and
# UndefinedBehaviorSanitizer. Two targets:
#   events  (the default) arbitrary bytes become frames of input events over a whole match, with
#           the match's invariants checked after every frame; starts from tests/fuzz_regressions/*.bin.
#   records arbitrary bytes are read as a match record; an accepted record must replay without a
#           refused move and read back the same once written again; starts from the real records
#           in tests/fixtures/records/ and the inputs kept in tests/fuzz_regressions/records/.
# An input that breaks something is written as crash-* in the target's work directory: keep it in
# tests/fuzz_regressions/ (records: tests/fuzz_regressions/records/) next to the fix.
# Usage: scripts/fuzz.sh [SECONDS] [events|records]   (default 60 seconds of events; either order)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=60
target=events
for argument in "$@"; do
    case "$argument" in
        events | records) target="$argument" ;;
        *[!0-9]* | "")
            echo "fuzz.sh: unknown argument '$argument' (usage: scripts/fuzz.sh [SECONDS] [events|records])" >&2
            exit 2
            ;;
        *) seconds="$argument" ;;
    esac
done
build="$root/build-fuzz"

bash "$root/scripts/install-deps.sh" --test
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKESTRAVA_FUZZ=ON -DKESTRAVA_BUILD_BENCH=OFF >/dev/null

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [[ "$target" == events ]]; then
    cmake --build "$build" -j"$(nproc)" --target kestrava_event_fuzzer >/dev/null
    work="$build/fuzz-work"
    mkdir -p "$work/corpus"
    cp "$root"/tests/fuzz_regressions/*.bin "$work/corpus/"
    cd "$work"
    "$build/tests/kestrava_event_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 corpus 2>&1 | tail -25
else
    cmake --build "$build" -j"$(nproc)" --target kestrava_record_fuzzer >/dev/null
    work="$build/fuzz-work-records"
    mkdir -p "$work/corpus"
    cp "$root"/tests/fixtures/records/*.rec "$work/corpus/"
    if [[ -d "$root/tests/fuzz_regressions/records" ]]; then
        find "$root/tests/fuzz_regressions/records" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/corpus/" \;
    fi
    cd "$work"
    "$build/tests/kestrava_record_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 corpus 2>&1 | tail -25
fi
