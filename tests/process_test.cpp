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

RunResult run_game(const std::string& environment, const std::string& arguments = "") {
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    const auto err = dir.path() / "err.txt";
    const std::string command = "env " + environment + " timeout 20 '" + KESTRAVA_GAME_BINARY + "' " +
                                arguments + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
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
        // The display libraries (and, in sanitizer builds, the leak checker) may add lines of their
        // own; the game's report is exactly one line of its own.
        std::istringstream lines(result.err);
        int reports = 0;
        for (std::string line; std::getline(lines, line);)
            reports += line.rfind("KESTRAVA: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(reports, 1) << result.err;
        EXPECT_NE(result.err.find("KESTRAVA: 无法启动图形界面"), std::string::npos) << result.err;
    }
}

TEST(GameProcess, OptionsAnswerWithoutOpeningAWindow) {
    // No display is usable here, so an option that tried to start the game would fail with 1.
    const std::string no_display = "SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy";
    RunResult version = run_game(no_display, "--version");
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out.rfind("KESTRAVA ", 0), 0u) << version.out;
    EXPECT_TRUE(version.err.empty()) << version.err;

    RunResult help = run_game(no_display, "--help");
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

    RunResult unknown = run_game(no_display, "--no-such-option");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_TRUE(unknown.out.empty()) << unknown.out;
    EXPECT_EQ(unknown.err.rfind("KESTRAVA: ", 0), 0u) << unknown.err;
    EXPECT_NE(unknown.err.find("--no-such-option"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.err.find('\n'), unknown.err.size() - 1) << "one line: " << unknown.err;
}

}  // namespace
