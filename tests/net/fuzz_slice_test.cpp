// A seeded slice of the protocol fuzzing that runs in every suite run: random bytes and random
// edits of real message series go through the lobby's receive path (see LobbyFuzzCase.h), and the
// inputs the libFuzzer target kept are run again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "net/LobbyFuzzCase.h"

namespace {
// A real series: moves from both seats, a resume, a stranger's join, an empty probe.
const std::vector<std::string> SERIES = {
    "\x01{\"type\":\"move\",\"id\":1,\"move\":\"toggle 1\"}",
    "\x01{\"type\":\"move\",\"id\":2,\"move\":\"confirm\"}",
    "\x02{\"type\":\"move\",\"id\":3,\"move\":\"confirm\"}",
    "\x01{\"type\":\"move\",\"id\":4,\"move\":\"play 1\"}",
    "\x01{\"type\":\"move\",\"id\":5,\"move\":\"end\"}",
    "\x12{\"type\":\"move\",\"move\":\"play 0\"}",
    "\x03{\"type\":\"resume\",\"code\":\"@CODE@\",\"token\":\"@T1@\"}",
    "\x03{\"type\":\"move\",\"id\":6,\"move\":\"play 2\"}",
    "\x03{\"type\":\"join\",\"code\":\"@CODE@\"}",
    "\x43",
    "\x01{\"type\":\"again\"}",
};

// Every message, the last included, ends in 0x1E, the byte `run` splits on, so joined text can be
// cut or extended anywhere and still parse as messages.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part + '\x1e';
    return text;
}
}  // namespace

TEST(ProtocolFuzzSlice, RandomInputsAndEditsOfRealSeries) {
    // With a fixed seed, and plain `%` instead of library distributions, each round gets the same
    // input on every run. The rounds share one generator, so reaching round N means drawing all
    // the earlier ones first.
    std::mt19937 random(20261216);
    const std::string good = joined(SERIES);
    EXPECT_EQ(lobby_fuzz::run(good), "");
    for (int round = 0; round < 1500; ++round) {
        std::string input;
        if (round % 4 == 0) {
            input.resize(random() % 400);
            for (char& ch : input) ch = static_cast<char>(random() % 256);
        } else {
            input = good;
            const int edits = 1 + static_cast<int>(random() % 6);
            // An erase can leave nothing, and `random() % input.size()` would then divide by zero.
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const std::size_t at = random() % input.size();
                switch (random() % 4) {
                    case 0:
                        input[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        input.erase(at, 1 + random() % 12);
                        break;
                    case 2:
                        // The offset may fall inside a message: its front then runs into the
                        // inserted one, and its tail becomes a message whose first byte is read as
                        // the head.
                        input.insert(at, SERIES[random() % SERIES.size()] + '\x1e');
                        break;
                    default:
                        // Indices 0 to 19 are the characters written, the last being the
                        // separator; 20 is the literal's terminating zero, so a NUL byte can go in
                        // too.
                        input.insert(at, 1, "{}[]\",:0123456789\\ \x1e"[random() % 21]);
                        break;
                }
            }
        }
        const std::string problem = lobby_fuzz::run(input);
        ASSERT_EQ(problem, "") << "round " << round;
    }
#ifdef KESTRAVA_PROTOCOL_REGRESSIONS
    const std::filesystem::path kept(KESTRAVA_PROTOCOL_REGRESSIONS);
    if (std::filesystem::is_directory(kept)) {
        for (const auto& entry : std::filesystem::directory_iterator(kept)) {
            if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
            // Binary mode keeps the bytes exactly as stored, with no line-end translation.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // EXPECT rather than ASSERT, so one failing file does not keep the rest from running.
            EXPECT_EQ(lobby_fuzz::run(bytes.str()), "") << entry.path();
        }
    }
#endif
}
