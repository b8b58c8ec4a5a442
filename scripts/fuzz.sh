#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer (clang), under AddressSanitizer and
# UndefinedBehaviorSanitizer. Three targets:
#   events  (the default) arbitrary bytes become frames of input events over a whole match, with
#           the match's invariants checked after every frame; starts from tests/fuzz_regressions/*.bin.
#   records arbitrary bytes are read as a match record; an accepted record must replay without a
#           refused move and read back the same once written again; starts from the real records
#           in tests/fixtures/records/ and the inputs kept in tests/fuzz_regressions/records/.
#   protocol arbitrary bytes become client messages from three connections to a network lobby
#           holding one match; every answer must read back, a malformed message gets a one-line
#           error, and the match changes only by a move its sender hears of; starts from real
#           message series and the inputs kept in tests/fuzz_regressions/protocol/.
# An input that breaks something is written as crash-* in the target's work directory: keep it in
# tests/fuzz_regressions/ (records: tests/fuzz_regressions/records/, protocol:
# tests/fuzz_regressions/protocol/) next to the fix.
# Usage: scripts/fuzz.sh [SECONDS] [events|records|protocol]   (default 60 seconds of events; either order)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=60
target=events
for argument in "$@"; do
    case "$argument" in
        events | records | protocol) target="$argument" ;;
        *[!0-9]* | "")
            echo "fuzz.sh: unknown argument '$argument' (usage: scripts/fuzz.sh [SECONDS] [events|records|protocol])" >&2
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
elif [[ "$target" == protocol ]]; then
    cmake --build "$build" -j"$(nproc)" --target kestrava_protocol_fuzzer >/dev/null
    work="$build/fuzz-work-protocol"
    mkdir -p "$work/corpus"
    # Real message series, one message a part, parts split by the byte 0x1E; the first byte of a
    # part picks the connection (see tests/net/LobbyFuzzCase.h).
    sep=$'\x1e'
    printf '%s' $'\x01{"type":"move","id":1,"move":"toggle 1"}'"$sep"$'\x01{"type":"move","id":2,"move":"confirm"}'"$sep"$'\x02{"type":"move","id":3,"move":"confirm"}'"$sep"$'\x01{"type":"move","id":4,"move":"play 1"}'"$sep"$'\x01{"type":"move","move":"end"}' \
        >"$work/corpus/moves"
    printf '%s' $'\x12{"type":"move","move":"end"}'"$sep"$'\x03{"type":"resume","code":"@CODE@","token":"@T1@"}'"$sep"$'\x03{"type":"move","id":9,"move":"play 0"}'"$sep"$'\x43'"$sep"$'\x43' \
        >"$work/corpus/resume"
    printf '%s' $'\x03{"type":"join","code":"@CODE@"}'"$sep"$'\x03{"type":"create"}'"$sep"$'\x01{"type":"again"}'"$sep"$'\x01' >"$work/corpus/lobby"
    if [[ -d "$root/tests/fuzz_regressions/protocol" ]]; then
        find "$root/tests/fuzz_regressions/protocol" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/corpus/" \;
    fi
    cd "$work"
    "$build/tests/kestrava_protocol_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=4096 \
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
