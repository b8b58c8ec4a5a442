#!/usr/bin/env bash
# The long match simulation: plays MATCHES whole matches (default 10000) headless through real
# input events, checking the game's invariants after every frame, in the optimised build.
# Usage: scripts/simulate.sh [MATCHES] [FIRST_SEED]
# JOBS=n splits the seeds over n processes (default 1); the figures of all are added up.
# KESTRAVA_SIM_DRAW_EVERY=n draws one frame in n (and every frame with events) for a quicker run.
# Every match that breaks an invariant or reaches the turn cap leaves its record, seed-S.rec, in
# KESTRAVA_SIM_RECORDS (default build-rel/sim-records): watch it with `kestrava --replay FILE`.
# Then the computer players: AI_MATCHES (default 500) model-only matches per pairing of every
# level against the random player and against each other, with the match's invariants.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
matches="${1:-10000}"
first_seed="${2:-1}"
jobs="${JOBS:-1}"
build="$root/build-rel"

bash "$root/scripts/install-deps.sh" --test
cmake -S "$root" -B "$build" -DKESTRAVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target match_simulator_test ai_test >/dev/null
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
per_job=$(((matches + jobs - 1) / jobs))
pids=()
for ((j = 0; j < jobs; j++)); do
    seed=$((first_seed + j * per_job))
    count=$((matches - j * per_job < per_job ? matches - j * per_job : per_job))
    ((count > 0)) || break
    KESTRAVA_SIM_MATCHES="$count" KESTRAVA_SIM_SEED="$seed" \
        "$build/tests/match_simulator_test" --gtest_filter='MatchSimulator.PlaysManyMatchesWithoutAViolation' \
        >"$logs/$j.txt" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

grep -h "seed .* frame .*:" "$logs"/*.txt || true
grep -h "^  record of seed" "$logs"/*.txt || true
grep -h "^match simulator:" "$logs"/*.txt | awk '
    { for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[2] != "") v[kv[1]] = kv[2] + 0 }
      matches += v["matches"]; frames += v["frames"]; victories += v["victories"]; violations += v["violations"]
      draws += v["draws"]
      undecided += v["undecided_at_turn_cap"]
      if (v["longest_match_turns"] > longest) longest = v["longest_match_turns"] }
    END { printf "match simulator: matches=%d frames=%d victories=%d draws=%d longest_match_turns=%d violations=%d undecided_at_turn_cap=%d\n",
          matches, frames, victories, draws, longest, violations, undecided }'

KESTRAVA_AI_SIM_MATCHES="${AI_MATCHES:-500}" "$build/tests/ai_test" --gtest_filter='ComputerSimulator.*' \
    >"$logs/ai.txt" 2>&1 || status=1
grep -h -E "^ai simulator:|Failure|seed [0-9]+" "$logs/ai.txt" || true
exit "$status"
