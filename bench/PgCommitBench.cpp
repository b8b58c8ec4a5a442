// What a commit costs the PostgreSQL store: batches of 1, 100 and 1000 moves (each to a
// different match, as when that many matches moved since the last batch), committed one after
// another as the transport commits them. Prints a line per batch size:
//   pg-bench: moves_per_batch=N batches=B us_per_batch_median=… us_per_batch_p99=… us_per_move=…
// against the database of the URI given, or, without one, a throwaway cluster it starts with
// scripts/pg-temp.sh (and stops at the end). The cluster keeps PostgreSQL's defaults, fsync
// and synchronous_commit on: every batch waits for its WAL to reach the disk. --history N
// first fills the tables with N finished matches that nobody owns (30 moves each), as a
// database that has served for a while holds, so that a plan that grows with the table shows.
//   kestrava_pg_bench [--history N] [URI]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/PgMatchStore.h"
#include "net/pg/PgConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ClosePipe {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

std::string run(const std::string& command) {
    std::unique_ptr<FILE, ClosePipe> pipe(::popen(command.c_str(), "r"));
    std::string out;
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string code_of(int match) {
    char code[16];
    std::snprintf(code, sizeof code, "PB%06d", match);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string uri;
    long history = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--history" && i + 1 < argc) {
            history = std::strtol(argv[++i], nullptr, 10);
        } else if (argument.rfind("--", 0) == 0 || !uri.empty()) {
            std::fprintf(stderr, "usage: kestrava_pg_bench [--history N] [URI]\n");
            return 2;
        } else {
            uri = argument;
        }
    }
    std::string directory;
    if (uri.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrava-pg-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "pg-bench: cannot make a temporary directory\n");
            return 1;
        }
        directory = pattern;
        uri = run("bash " KESTRAVA_PG_TEMP " start '" + directory + "/pg'");
        if (uri.rfind("postgresql://", 0) != 0) {
            std::fprintf(stderr, "pg-bench: scripts/pg-temp.sh could not start a cluster\n");
            return 1;
        }
    }
    int status = 0;
    {
        std::string error;
        std::unique_ptr<PgMatchStore> store =
            PgMatchStore::open(uri, "bench", PgMatchStore::Options{}, error);
        if (!store) {
            std::fprintf(stderr, "pg-bench: %s\n", error.c_str());
            status = 1;
        } else {
            if (history > 0) {
                PgConnection filler(uri, std::chrono::seconds(5));
                const std::string count = std::to_string(history);
                if (!filler.ensure(error) ||
                    !filler.exec("INSERT INTO kestrava_matches (code, owner, epoch)"
                                 " SELECT 'H' || lpad(i::text, 7, '0'), NULL, 2 FROM generate_series(1, "
                                 "$1::integer) AS i",
                                 {count}, error, Clock::now() + std::chrono::minutes(10)) ||
                    !filler.exec(
                        "INSERT INTO kestrava_lines (code, name, seq, body)"
                        " SELECT 'H' || lpad(i::text, 7, '0'), 'H' || lpad(i::text, 7, '0') || n, 1,"
                        " CASE WHEN n = '.seats' THEN repeat('a', 66) ELSE repeat('0 play 1 c=3f9a2b7c' || "
                        "chr(10), 30) END"
                        " FROM generate_series(1, $1::integer) AS i, (VALUES ('-1.rec'), ('.seats')) AS v(n)",
                        {count}, error, Clock::now() + std::chrono::minutes(10)) ||
                    !filler.exec("ANALYZE", {}, error, Clock::now() + std::chrono::minutes(10))) {
                    std::fprintf(stderr, "pg-bench: cannot fill the history: %s\n", error.c_str());
                    status = 1;
                }
            }
            // The matches exist first, each with its header, as in play.
            constexpr int MATCHES = 1000;
            std::uint64_t batches = 0;
            for (int match = 0; match < MATCHES; ++match) {
                store->append(code_of(match) + "-1.rec", "kestrava-record 3\nseed 0123456789abcdef\n");
                store->append(code_of(match) + ".seats", "0 " + std::string(64, 'a') + "\n");
            }
            std::string why;
            if (status == 0 && !store->take()->commit(&why)) {
                std::fprintf(stderr, "pg-bench: %s\n", why.c_str());
                status = 1;
            }
            store->completed(++batches);
            // A move's line as the record writes it: seat, action, card, chained checksum.
            const std::string line = "0 play 1 c=3f9a2b7c\n";
            const struct {
                int moves;
                int batches;
            } sizes[] = {{1, 2000}, {100, 300}, {1000, 60}};
            for (const auto& size : sizes) {
                if (status != 0) break;
                std::vector<double> micros;
                for (int b = 0; b < size.batches && status == 0; ++b) {
                    for (int move = 0; move < size.moves; ++move)
                        store->append(code_of((b * size.moves + move) % MATCHES) + "-1.rec", line);
                    const Clock::time_point start = Clock::now();
                    const std::shared_ptr<const MatchStore::Batch> batch = store->take();
                    if (!batch->commit(&why)) {
                        std::fprintf(stderr, "pg-bench: %s\n", why.c_str());
                        status = 1;
                    }
                    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                    store->completed(++batches);
                }
                if (micros.empty()) break;
                std::sort(micros.begin(), micros.end());
                const double median = micros[micros.size() / 2];
                const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
                double total = 0;
                for (const double value : micros) total += value;
                std::printf(
                    "pg-bench: history=%ld moves_per_batch=%d batches=%zu us_per_batch_median=%.0f "
                    "us_per_batch_p99=%.0f "
                    "us_per_move=%.1f\n",
                    history, size.moves, micros.size(), median, p99, total / micros.size() / size.moves);
            }
        }
    }
    if (!directory.empty()) {
        run("bash " KESTRAVA_PG_TEMP " stop '" + directory + "/pg'");
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    return status;
}
