// What the checksums of the server's records cost: the same seeded matches written and read back
// as version 2 records (no checksums) and as version 3 (a chained CRC-32C per line), in one run;
// and the two CRCs of a journal entry. It prints nanoseconds per line; a measurement, not a test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "match/LineChain.h"
#include "match/Match.h"
#include "match/MatchRecord.h"

namespace {
using Clock = std::chrono::steady_clock;

struct Game {
    MatchSeed seed;
    std::vector<Move> moves;
};

// Whole matches of random legal moves, from a fixed seed.
std::vector<Game> games(int count) {
    std::vector<Game> out;
    std::mt19937 random(20270102);
    for (int g = 0; g < count; ++g) {
        std::vector<std::uint32_t> words;
        for (int w = 0; w < 8; ++w) words.push_back(static_cast<std::uint32_t>(random()));
        Game game{MatchSeed(std::move(words)), {}};
        Match match(game.seed, "");
        match.set_quiet(true);
        for (int step = 0; step < 400 && !match.decided(); ++step) {
            const auto legal = match.legal_moves(match.current_seat());
            const Move move = legal[random() % legal.size()];
            match.apply(move);
            match.land_all_draws();
            game.moves.push_back(move);
        }
        out.push_back(std::move(game));
    }
    return out;
}

double ns_since(Clock::time_point start, std::size_t count) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(count);
}
}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::vector<Game> all = games(count);
    std::size_t lines = 0;
    for (const Game& game : all) lines += game.moves.size() + 3;
    for (int version : {2, 3, 2, 3}) {
        std::vector<std::string> texts;
        texts.reserve(all.size());
        const auto written = Clock::now();
        for (const Game& game : all) {
            LineChain chain;
            std::string text = version == 2 ? MatchRecord::header(game.seed, "2027-01-02 10:00:00")
                                            : MatchRecord::header(game.seed, "2027-01-02 10:00:00", chain);
            for (const Move& move : game.moves)
                text += version == 2 ? MatchRecord::line(move) : MatchRecord::line(move, chain);
            texts.push_back(std::move(text));
        }
        const double write_ns = ns_since(written, lines);
        const auto read = Clock::now();
        for (const std::string& text : texts) {
            std::istringstream in(text);
            std::string error;
            if (!MatchRecord::parse(in, error)) {
                std::fprintf(stderr, "record bench: a record does not read back: %s\n", error.c_str());
                return 1;
            }
        }
        const double read_ns = ns_since(read, lines);
        std::printf(
            "version %d: %zu lines in %d records: write %.1f ns/line, read back (replaying the moves) %.1f "
            "ns/line\n",
            version, lines, count, write_ns, read_ns);
    }
    // A journal entry's two CRCs: of a move line's bytes, and of its head.
    const std::string body = "0 play 3 ~0123abcd\n";
    const std::string head = "w ABCDEFGH-1.rec 123456 19 0123abcd";
    const std::size_t rounds = 2000000;
    std::uint32_t sink = 0;
    const auto crcs = Clock::now();
    for (std::size_t i = 0; i < rounds; ++i) sink += LineChain::crc32c(body) + LineChain::crc32c(head);
    std::printf("journal entry checksums: %.1f ns per entry (%08x)\n", ns_since(crcs, rounds), sink);
    return 0;
}
