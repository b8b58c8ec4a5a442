// Event fuzzing: seeded random bytes turned into frames of arbitrary input events (any button,
// any key code, any position, bursts of clicks while cards move) and played over a fresh match,
// with the simulator's invariants checked after every frame; and every saved input in
// fuzz_regressions/ replayed. KESTRAVA_FUZZ_ITERATIONS changes the number of random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "sim/ByteEventDecoder.h"
#include "sim/FuzzCase.h"
#include "support/TestGame.h"

namespace {

#ifdef KESTRAVA_SANITIZED
constexpr long DEFAULT_ITERATIONS = 30;
#else
constexpr long DEFAULT_ITERATIONS = 300;
#endif

long iterations() {
    const char* text = std::getenv("KESTRAVA_FUZZ_ITERATIONS");
    long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? value : DEFAULT_ITERATIONS;
}

std::vector<std::uint8_t> random_input(unsigned seed) {
    std::mt19937 rng(seed);
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 6000)(rng);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
    return bytes;
}

TEST(EventFuzz, RandomInputsNeverBreakTheGame) {
    const long count = iterations();
    long frames = 0;
    long victories = 0;
    long violations = 0;
    int longest = 0;
    std::vector<long> won;  // the first few inputs that decide a match, named in the figures
    for (long i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> input = random_input(static_cast<unsigned>(i));
        MatchSimulator::Outcome outcome = FuzzCase::replay(input, 4);
        frames += outcome.frames;
        if (outcome.victory && victories++ < 5) won.push_back(i);
        longest = std::max(longest, outcome.turns);
        if (outcome.violation) {
            ++violations;
            ADD_FAILURE() << "random input " << i
                          << " (keep it in tests/fuzz_regressions/): " << *outcome.violation;
        }
    }
    std::printf("event fuzzing: inputs=%ld frames=%ld victories=%ld longest_match_turns=%d violations=%ld\n",
                count, frames, victories, longest, violations);
    for (long i : won) std::printf("  input %ld decides its match\n", i);
    std::fflush(stdout);
    EXPECT_EQ(violations, 0);
    // The decoder reaches past the mulligan into play and to the end of matches; if no random
    // input ever decides a match, it no longer gets that far.
    EXPECT_GT(victories, 0);
}

TEST(EventFuzz, SavedInputsReplayCleanly) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(KESTRAVA_FUZZ_REGRESSIONS)) {
        if (entry.path().extension() == ".bin") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no saved inputs in " << KESTRAVA_FUZZ_REGRESSIONS;
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        MatchSimulator::Outcome outcome = FuzzCase::replay(input);
        EXPECT_FALSE(outcome.violation) << path.filename() << ": " << outcome.violation.value_or("");
    }
}

TEST(EventFuzz, TheDecoderNeverAsksToQuitAndEndsAfterTheAnimations) {
    // Every byte value in every position: no window-close event is ever made.
    TestGame game(std::nullopt, 9);
    for (unsigned seed = 0; seed < 64; ++seed) {
        ByteEventDecoder decoder(random_input(seed));
        for (int frame = 0; frame < 400; ++frame) {
            auto batch = decoder.next_frame(game.game());
            if (!batch) break;
            for (const SDL_Event& event : *batch) ASSERT_NE(event.type, static_cast<Uint32>(SDL_QUIT));
        }
    }
    // Out of bytes: quiet frames while something moves, then the end of the run.
    game.skip_mulligan();
    game.end_turn();  // 玩家2's hand is full: no draw
    game.end_turn();
    ASSERT_TRUE(game->is_animating());
    ByteEventDecoder empty({});
    auto quiet = empty.next_frame(game.game());
    ASSERT_TRUE(quiet.has_value());
    EXPECT_TRUE(quiet->empty());
    game.run_until_idle();
    EXPECT_FALSE(empty.next_frame(game.game()).has_value());
}

}  // namespace
