// Recorded matches that must play back byte for byte: each fixture under fixtures/golden holds the
// input events of a whole match (frame by frame), and the log, the console output and a digest of
// every drawn frame that the game produced for them. Played again with the same seed, the same
// events must give the same texts and the same pixels, with and without an asset tree.
//
// KESTRAVA_GOLDEN_WRITE=1 records the fixtures afresh (events from a seeded random player); only
// for a deliberate change of what the game shows or says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/EventChooser.h"
#include "sim/EventFactory.h"
#include "sim/GoldenMatch.h"
#include "sim/MatchSimulator.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"

namespace {

struct GoldenCase {
    const char* file;
    unsigned seed;
    bool assets;
};

// Seeds chosen so that the matches end in a victory within the frame cap, one of them long.
const GoldenCase CASES[] = {
    {"seed6-bare.txt", 6, false},  {"seed5-bare.txt", 5, false},  {"seed11-bare.txt", 11, false},
    {"seed4-assets.txt", 4, true}, {"seed2-assets.txt", 2, true},
};

constexpr long FRAME_CAP = 6000;

std::filesystem::path golden_dir() {
    return std::filesystem::path(KESTRAVA_TEST_FIXTURES) / "golden";
}

bool writing() {
    const char* flag = std::getenv("KESTRAVA_GOLDEN_WRITE");
    return flag && std::string(flag) == "1";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A recorded match: its events by frame, then what came out.
GoldenMatch::Result play(const GoldenCase& c, const GoldenMatch::Script* script,
                         GoldenMatch::Script* recorded) {
    TempDir dir;
    std::optional<std::filesystem::path> root;
    if (c.assets) {
        write_golden_assets(dir.path());
        root = dir.path();
    }
    TestGame game(root, c.seed);
    if (script) return GoldenMatch::replay(game, *script, FRAME_CAP);
    EventChooser chooser(c.seed * 2654435761u + 17u);
    return GoldenMatch::record(game, chooser, FRAME_CAP, *recorded);
}

class GoldenMatchTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenMatchTest, PlaysBackByteForByte) {
    const GoldenCase& c = GetParam();
    const std::filesystem::path file = golden_dir() / c.file;
    if (writing()) {
        GoldenMatch::Script script;
        GoldenMatch::Result result = play(c, nullptr, &script);
        std::filesystem::create_directories(golden_dir());
        std::ofstream(file, std::ios::binary) << GoldenMatch::format(script, result);
        std::printf("wrote %s: %zu frames, decided: %s\n", file.c_str(), result.frame_digests.size(),
                    result.decided ? "yes" : "no");
        return;
    }
    const std::string expected = read_file(file);
    ASSERT_FALSE(expected.empty()) << "missing fixture " << file;
    std::string problem;
    std::optional<GoldenMatch::Script> script = GoldenMatch::parse_script(expected, problem);
    ASSERT_TRUE(script) << file << ": " << problem;
    GoldenMatch::Result result = play(c, &*script, nullptr);
    const std::string actual = GoldenMatch::format(*script, result);
    if (actual == expected) return;
    // Name the first line that differs: a frame digest line says which frame first drew otherwise.
    std::istringstream a(actual), e(expected);
    std::string la, le;
    int line = 0;
    while (true) {
        ++line;
        bool ga = static_cast<bool>(std::getline(a, la));
        bool ge = static_cast<bool>(std::getline(e, le));
        if (!ga && !ge) break;
        if (la != le || ga != ge) {
            FAIL() << file << " differs first at line " << line << "\n expected: " << le
                   << "\n actual:   " << la;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recorded, GoldenMatchTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// The comparison is worth something only if a changed pixel or line shows up.
TEST(GoldenMatchFormat, DigestSeesOneChangedByte) {
    std::vector<std::uint8_t> bytes(4096, 7);
    const std::uint64_t before = GoldenMatch::digest(bytes.data(), bytes.size(), 0xcbf29ce484222325ull);
    bytes[2049] = 8;
    EXPECT_NE(before, GoldenMatch::digest(bytes.data(), bytes.size(), 0xcbf29ce484222325ull));
}

TEST(GoldenMatchFormat, ScriptSurvivesItsOwnFormat) {
    GoldenMatch::Script script;
    script.frames = {
        {},
        {EventFactory::mouse_press(SDL_BUTTON_LEFT, 10, -3), EventFactory::wheel(-1)},
        {EventFactory::key_press(SDLK_m, true), EventFactory::key_release(SDLK_a),
         EventFactory::mouse_motion(1199, 0), EventFactory::mouse_release(SDL_BUTTON_RIGHT, 5, 6)}};
    GoldenMatch::Result none;
    std::string problem;
    auto parsed = GoldenMatch::parse_script(GoldenMatch::format(script, none), problem);
    ASSERT_TRUE(parsed) << problem;
    EXPECT_EQ(GoldenMatch::format(*parsed, none), GoldenMatch::format(script, none));
    ASSERT_EQ(parsed->frames.size(), 3u);
    EXPECT_EQ(parsed->frames[2][3].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(parsed->frames[1][0].button.y, -3);
}

}  // namespace
