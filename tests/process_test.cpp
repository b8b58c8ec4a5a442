// The real game executable as a process: when no display can be opened it says so in one line on
// standard error and exits with a non-zero status, instead of crashing or hanging.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/Fixtures.h"

namespace {

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult run_game(const std::string& environment) {
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    const auto err = dir.path() / "err.txt";
    const std::string command = "env " + environment + " timeout 20 '" + KESTRAVA_GAME_BINARY +
                                "' </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    RunResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

TEST(GameProcess, WithoutAUsableDisplayItReportsOneLineAndFails) {
    for (const std::string environment :
         {"SDL_VIDEODRIVER=no-such-driver", "-u SDL_VIDEODRIVER DISPLAY=:4711"}) {
        RunResult result = run_game(environment + " SDL_AUDIODRIVER=dummy");
        EXPECT_NE(result.exit_code, 0) << environment;
        EXPECT_NE(result.exit_code, 124) << "timed out instead of failing: " << environment;
        EXPECT_TRUE(result.out.empty()) << result.out;
        ASSERT_FALSE(result.err.empty()) << environment;
        // The display libraries may add chatter of their own; the game's own report is one line, last.
        const std::string last_line = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
        EXPECT_EQ(last_line.rfind("KESTRAVA: ", 0), 0u) << result.err;
        EXPECT_EQ(result.err.find("KESTRAVA"), result.err.rfind("KESTRAVA"))
            << "reported once: " << result.err;
    }
}

}  // namespace
