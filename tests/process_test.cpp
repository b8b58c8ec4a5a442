// The real game executable as a process: when no display can be opened it says so in one line on
// standard error and exits with a non-zero status, instead of crashing or hanging.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "match/MatchRecord.h"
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

    // Conflicting options are refused before anything is touched: the record is not even created.
    TempDir dir;
    const std::string record = (dir.path() / "out.rec").string();
    RunResult conflict = run_game(no_display, "--record '" + record + "' --replay missing.rec");
    EXPECT_EQ(conflict.exit_code, 2) << conflict.err;
    EXPECT_EQ(conflict.err.rfind("KESTRAVA: 选项 --replay 不能与 --record", 0), 0u) << conflict.err;
    EXPECT_EQ(conflict.err.find('\n'), conflict.err.size() - 1) << "one line: " << conflict.err;
    EXPECT_FALSE(std::filesystem::exists(record));
}

// A record that cannot be played back is refused before any window opens (none can here): one
// line naming the file and the line, status 2.
TEST(GameProcess, BadRecordsAreRefusedBeforeTheWindowOpens) {
    const std::string no_display = "SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy";
    TempDir dir;
    // A version 3 record (the network server's) with one digit of its seed changed.
    LineChain chain;
    std::string changed_seed =
        MatchRecord::header(MatchSeed(std::vector<std::uint32_t>{11, 12, 13, 14}), "", chain);
    changed_seed[changed_seed.find("seed 1") + 6] = '7';
    struct Case {
        const char* what;
        std::string file;
        std::string contents;  // written when not empty
        std::string error_part;
    };
    const Case cases[] = {
        {"a missing file", (dir.path() / "missing.rec").string(), "", "文件不存在"},
        {"a directory", dir.path().string(), "", "不是普通文件"},
        {"an empty file", (dir.path() / "empty.rec").string(), "", "第 1 行"},
        {"random bytes", (dir.path() / "bytes.rec").string(), std::string("\x89PNG\r\n\x1a\n\0\xff", 10),
         "第 1 行"},
        {"another version", (dir.path() / "v4.rec").string(), "kestrava-record 4\nseed 1\n", "第 1 行"},
        {"a changed seed in version 3", (dir.path() / "v3-changed.rec").string(), changed_seed, "第 2 行"},
        {"an illegal move in version 2", (dir.path() / "v2-illegal.rec").string(),
         "kestrava-record 2\nseed 1 2 3 4\nstart 2026-12-16 15:00:00\n0 end\n", "第 4 行"},
        {"an illegal move", (dir.path() / "illegal.rec").string(), "kestrava-record 1\nseed 1\n0 end\n",
         "第 3 行"},
    };
    write_bytes(dir.path() / "empty.rec", "");
    for (const Case& c : cases) {
        if (!c.contents.empty()) write_bytes(c.file, c.contents);
        RunResult result = run_game(no_display, "--replay '" + c.file + "'");
        EXPECT_EQ(result.exit_code, 2) << c.what << ": " << result.err;
        EXPECT_EQ(result.err.rfind("KESTRAVA: " + c.file + ": ", 0), 0u) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.error_part), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.what << ": one line: " << result.err;
    }
    // Good version 2 and 3 records (the network server's) pass the check: the game then goes on
    // to open its window, which fails here.
    LineChain good;
    std::string version_3 = MatchRecord::header(MatchSeed(std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}),
                                                "2026-12-16 15:00:00", good);
    version_3 += MatchRecord::line(Move::confirm(0), good);
    version_3 += MatchRecord::line(Move::confirm(1), good);
    for (const std::string& text :
         {std::string(
              "kestrava-record 2\nseed 1 2 3 4 5 6 7 8\nstart 2026-12-16 15:00:00\n0 confirm\n1 confirm\n"),
          version_3}) {
        const std::string server_record = (dir.path() / "server.rec").string();
        write_bytes(server_record, text);
        RunResult accepted = run_game(no_display, "--replay '" + server_record + "'");
        EXPECT_EQ(accepted.exit_code, 1) << accepted.err;
        EXPECT_NE(accepted.err.find("无法启动图形界面"), std::string::npos) << accepted.err;
    }
    RunResult unwritable = run_game(no_display, "--record /nonexistent/dir/x.rec");
    EXPECT_EQ(unwritable.exit_code, 2) << unwritable.err;
    EXPECT_NE(unwritable.err.find("/nonexistent/dir/x.rec"), std::string::npos) << unwritable.err;
}

}  // namespace
