// The strength tool: plays whole matches of the match model between computer players, both
// seats, on worker threads, and reports each pairing's win rate with its 95 % interval, then one
// summary line. Draws (dead positions, or the turn cap) count as half a win. Every player is
// shown its seat's view after every move and every landed draw, as the table shows it.
//
//   kestrava_ai_strength [--matches N] [--threads N] [--seed S] [--pairing NAME] [--vs A B]
//                        [--budget-percent P] [--at-least RATE]
// (--pairing runs that one pairing only, --vs only A against B, for quicker experiments;
// --budget-percent scales every search's playouts, for a quick check of the machinery;
// --at-least fails the run, status 1, when a pairing's rate falls below RATE.)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MatchPlayers.h"
#include "ai/WinRate.h"
#include "match/Match.h"

namespace {
// Compared with the model's turn number before each decision. Two players that never finish each
// other would otherwise keep a worker thread in play_match without end.
constexpr int TURN_CAP = 400;

struct Pairing {
    std::string label;
    std::string first;
    std::string second;
    // Tally the seat-2 player's results instead of the first-named player's (the mirror match).
    bool by_seat = false;
};

// Each worker fills a Tally of its own and adds it to the pairing's total once, at the end, so a
// match in progress needs no lock. The two timing vectors are always extended together, so the
// same index means the same decision in both.
struct Tally {
    WinRate overall;
    WinRate as_seat[2];  // the tallied player's results as 玩家1 and as 玩家2
    int capped = 0;
    int refused = 0;
    std::vector<double> decision_ms;      // every decision of a "hard" player, in milliseconds
    std::vector<double> decision_cpu_ms;  // the same decisions' processor time on their thread
};

// This clock advances only while the calling thread is on a processor, so waiting for a core shows
// in the wall time but not here. Only the difference of two readings taken on the same thread has
// a meaning. A reading of 2 s and 500000 ns gives 2000.5 ms.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Hashes the pair to 64 bits with the splitmix64 finaliser, so neighbouring seeds and decision
// numbers do not lead to similar random streams. The result depends on the arguments alone, which
// keeps a run repeatable. Adding 1 to b makes b = 0 change the input too; the unsigned arithmetic
// wraps by definition.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = (a + 0x9E3779B97F4A7C15ull * (b + 1));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// One match; `first_seat` is where the first-named player sits.
void play_match(const Pairing& pairing, std::uint32_t seed, int first_seat, int budget_percent,
                Tally& tally) {
    // This seed feeds the model and, through mix, both players and every decision, so a match
    // takes no randomness from the clock or from the thread that plays it.
    Match match(seed, "ai-strength");
    match.set_quiet(true);
    std::uint64_t decision = 0;
    // The array index is the seat, so with first_seat 1 the second-named player is built at index
    // 0. The two constants differ to keep the seats' random streams apart; with one constant, a
    // player meeting itself would get the same stream on both sides.
    MatchPlayers players[2] = {
        MatchPlayers(first_seat == 0 ? pairing.first : pairing.second, mix(seed, 0x51), budget_percent),
        MatchPlayers(first_seat == 1 ? pairing.first : pairing.second, mix(seed, 0x52), budget_percent),
    };
    auto show = [&]() {
        for (int s = 0; s < 2; ++s) players[s].observe(match, s);
    };
    // The players need the opening position in their memory before the first choose.
    show();
    while (!match.decided()) {
        while (match.land_next_draw()) show();
        // Draws were landed after the loop's own test, so the result is asked for again before a
        // seat has to move.
        if (match.decided()) break;
        if (match.turn() >= TURN_CAP) {
            ++tally.capped;
            break;
        }
        const int seat = match.current_seat();
        // Only used to pick the decisions to time. In the mirror match both names are "hard", so
        // both seats' decisions are recorded.
        const std::string& name = seat == first_seat ? pairing.first : pairing.second;
        // The timed span holds choose alone; showing the views and applying the move stay outside
        // it.
        auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        // The counter is shared by both seats and never reset within a match, so each decision
        // gets a different number to mix in.
        Move move = players[seat].choose(match, mix(seed, decision++));
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The comparison is exact: a variant such as hard+memory=0 plays but adds nothing to the
        // timings.
        if (name == "hard") {
            tally.decision_ms.push_back(ms);
            tally.decision_cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        }
        if (!match.apply(move).accepted) {
            // A player that names a move the model refuses is a fault; count it and go on.
            ++tally.refused;
            // Some move has to be made here, or the same seat would be asked again about an
            // unchanged position, and the turn cap could not end that loop because the turn would
            // not advance.
            match.apply(match.legal_moves(seat).back());
        }
        show();
    }
    // Seat indexes count from 0, so 1 is 玩家2. In an ordinary pairing the tallied seat follows the
    // first-named player: match 3 has first_seat 1, so its result goes to as_seat[1].
    const int tallied = pairing.by_seat ? 1 : first_seat;
    WinRate result;
    // The condition asks whether there is a winner at all, and the dereferenced value is the
    // winning seat. A win by seat 0 therefore still enters this branch.
    if (match.winner()) {
        *match.winner() == tallied ? result.add_win() : result.add_loss();
    } else {
        result.add_draw();
    }
    // The same single result goes into both records, so overall stays the sum of the two seats.
    tally.overall.merge(result);
    tally.as_seat[tallied].merge(result);
}

// Workers take match numbers from a shared counter, so a long match delays only its own thread.
// Seed and seating follow from the number k alone, whichever thread plays it: from base seed 10,
// four matches use seeds 10 to 13 with the first-named player in seats 0, 1, 0, 1. With an odd
// count that player sits once more in seat 0.
Tally run_pairing(const Pairing& pairing, int matches, int threads, std::uint32_t base_seed,
                  int budget_percent) {
    std::atomic<int> next{0};
    std::mutex merge;
    Tally total;
    auto work = [&]() {
        Tally mine;
        // The atomic increment hands out each number once. Every worker also draws one number past
        // the end before it stops, which still fits an int because main limits matches to
        // 1000000000 and threads to 64.
        for (int k = next++; k < matches; k = next++) {
            play_match(pairing, base_seed + static_cast<std::uint32_t>(k), k % 2, budget_percent, mine);
        }
        // Taken once per worker, after its last match, so the lock does not disturb the timed
        // decisions of that worker.
        std::lock_guard<std::mutex> lock(merge);
        total.overall.merge(mine.overall);
        for (int s = 0; s < 2; ++s) total.as_seat[s].merge(mine.as_seat[s]);
        total.capped += mine.capped;
        total.refused += mine.refused;
        total.decision_ms.insert(total.decision_ms.end(), mine.decision_ms.begin(), mine.decision_ms.end());
        total.decision_cpu_ms.insert(total.decision_cpu_ms.end(), mine.decision_cpu_ms.begin(),
                                     mine.decision_cpu_ms.end());
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    // The workers hold references to the locals above, so all must have ended before the function
    // returns. After the joins, total can be read without the lock.
    for (std::thread& thread : pool) thread.join();
    return total;
}

// Other work on the machine distorts wall times, so main prints this before and after the run. The
// fields are kept as text and printed as the kernel wrote them; where the file cannot be read the
// result is "unknown", not an error.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// Picks the nearest rank without interpolating. For 100 values, 0.5 gives index 50, 0.99 gives
// 98.51 and so 98, and 1.0 gives 99, the largest. The vector is taken by value so that sorting
// leaves the caller's order alone. An empty one gives 0.0, as when no "hard" player took part.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The whole text must be a number, and out is untouched on failure. The range test is written as a
// negated "inside" so that "nan", for which every comparison is false, is refused too.
bool parse_rate(const char* text, double& out) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.0 && value <= 1.0)) return false;
    out = value;
    return true;
}

// A number too large for long needs no check of its own: strtol then returns the largest or
// smallest long, which lies outside the limits main passes.
bool parse_count(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}
}  // namespace

// Status 2 means a bad option, found before any match is played; status 1 means a refused move or
// a rate below --at-least; otherwise it is 0. Options are handled from left to right, so a later
// one overrides an earlier one.
int main(int argc, char** argv) {
    long matches = 1000;
    long threads = 2;
    long seed = 1;
    long budget_percent = 100;
    double at_least = 0.0;
    std::string only;
    // In the last entry one player meets itself, so a rate by name would say nothing. It is
    // tallied by seat instead, and a rate above 0.5 means the second seat has the better of it.
    std::vector<Pairing> pairings = {
        {"hard_vs_rules", "hard", "rules"},     {"normal_vs_rules", "normal", "rules"},
        {"hard_vs_normal", "hard", "normal"},   {"normal_vs_easy", "normal", "easy"},
        {"easy_vs_random", "easy", "random"},   {"oracle_vs_rules", "oracle", "rules"},
        {"seat2_mirror", "hard", "hard", true},
    };
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Without a value after it, the option falls through to the general error below.
        if (option == "--pairing" && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        if (option == "--at-least") {
            if (i + 1 >= argc || !parse_rate(argv[i + 1], at_least)) {
                std::fprintf(stderr, "kestrava_ai_strength: --at-least takes a rate between 0 and 1\n");
                return 2;
            }
            ++i;
            continue;
        }
        if (option == "--vs" && i + 2 < argc) {
            std::string error;
            // Names have to be checked here because the MatchPlayers constructor reports nothing:
            // an unknown name would leave it without a level, and choose would then play it as
            // handoracle.
            for (const char* name : {argv[i + 1], argv[i + 2]}) {
                if (!MatchPlayers::known(name, error)) {
                    std::fprintf(stderr, "kestrava_ai_strength: %s\n", error.c_str());
                    return 2;
                }
            }
            const std::string label = std::string(argv[i + 1]) + "_vs_" + argv[i + 2];
            // Replaces the whole list, with by_seat left false. Setting only to the new label
            // keeps an earlier --pairing from filtering this pairing out.
            pairings = {{label, argv[i + 1], argv[i + 2]}};
            only = label;
            i += 2;
            continue;
        }
        // An unknown option gives null, which the test below checks before it dereferences target.
        long* target = option == "--matches"          ? &matches
                       : option == "--threads"        ? &threads
                       : option == "--seed"           ? &seed
                       : option == "--budget-percent" ? &budget_percent
                                                      : nullptr;
        // These limits make the later narrowing casts exact, and base seed plus match number stays
        // at or below 2000000000, within 32 unsigned bits. The lower limit is 1 for all four, so a
        // seed of 0 is refused.
        long high = option == "--threads" ? 64 : option == "--budget-percent" ? 100 : 1000000000;
        if (!target || i + 1 >= argc || !parse_count(argv[i + 1], 1, high, *target)) {
            std::fprintf(stderr,
                         "kestrava_ai_strength: bad option '%s' (use --matches N, --threads N, --seed S, "
                         "--pairing NAME, --vs A B, --budget-percent P, --at-least RATE)\n",
                         argv[i]);
            return 2;
        }
        ++i;
    }

    std::printf(
        "matches per pairing: %ld (each player half of them as 玩家1), threads: %ld, first seed: %ld\n",
        matches, threads, seed);
    if (budget_percent != 100)
        std::printf("every search with %ld %% of its playouts: a check of the machinery, not a measurement\n",
                    budget_percent);
    std::printf("load average before: %s\n", load_average().c_str());
    // A pairing can take long, so the output is flushed here and after each pairing to show
    // progress even through a pipe.
    std::fflush(stdout);

    std::vector<double> hard_ms;
    std::vector<double> hard_cpu_ms;
    std::string summary;
    int refused = 0;
    int below = 0;
    auto started = std::chrono::steady_clock::now();
    for (const Pairing& pairing : pairings) {
        if (!only.empty() && only != pairing.label) continue;
        Tally tally = run_pairing(pairing, static_cast<int>(matches), static_cast<int>(threads),
                                  static_cast<std::uint32_t>(seed), static_cast<int>(budget_percent));
        hard_ms.insert(hard_ms.end(), tally.decision_ms.begin(), tally.decision_ms.end());
        hard_cpu_ms.insert(hard_cpu_ms.end(), tally.decision_cpu_ms.begin(), tally.decision_cpu_ms.end());
        if (pairing.by_seat) {
            std::printf("%s: 玩家2's rate when %s plays %s: %s\n", pairing.label.c_str(),
                        pairing.first.c_str(), pairing.second.c_str(), tally.overall.describe().c_str());
        } else {
            std::printf("%s: %s %s; as 玩家1 %.3f, as 玩家2 %.3f\n", pairing.label.c_str(),
                        pairing.first.c_str(), tally.overall.describe().c_str(), tally.as_seat[0].rate(),
                        tally.as_seat[1].rate());
        }
        if (tally.capped)
            std::printf("  %d matches stopped at the %d-turn cap (counted as draws)\n", tally.capped,
                        TURN_CAP);
        if (tally.refused) std::printf("  %d moves chosen that the match refused\n", tally.refused);
        refused += tally.refused;
        // Compares the unrounded rate: 0.4996 is printed as 0.500 and still falls below 0.5. The
        // limit applies to every pairing that runs, the mirror match included.
        if (tally.overall.rate() < at_least) {
            std::printf("  %s: %.3f is below the %.3f asked for\n", pairing.label.c_str(),
                        tally.overall.rate(), at_least);
            ++below;
        }
        std::fflush(stdout);
        char part[160];
        std::snprintf(part, sizeof part, "%s=%.3f ", pairing.label.c_str(), tally.overall.rate());
        summary += part;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("hard's decisions timed: %zu (every decision, forced ones included), %.0f s in all\n",
                hard_ms.size(), seconds);
    // Taken over all the pairings that ran together, not per pairing.
    std::printf("hard's processor time per decision: median %.2f ms, 99th percentile %.2f ms, most %.2f ms\n",
                percentile(hard_cpu_ms, 0.5), percentile(hard_cpu_ms, 0.99), percentile(hard_cpu_ms, 1.0));
    std::printf("load average after: %s\n", load_average().c_str());
    // Each part of summary ends with a space, so the timing fields follow it directly on the one
    // line.
    std::printf("ai-strength: %sdecision_ms_median=%.2f decision_ms_p99=%.2f\n", summary.c_str(),
                percentile(hard_ms, 0.5), percentile(hard_ms, 0.99));
    // A player naming a move the match refuses is a fault in the players, not a result.
    return refused == 0 && below == 0 ? 0 : 1;
}
