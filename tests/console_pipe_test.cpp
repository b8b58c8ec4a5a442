// The console is not the game's lifeline: the real game, started with its standard output on a
// pipe nobody reads (the read end closed, so every write fails with EPIPE and would raise SIGPIPE)
// or on a device that refuses every write, keeps running and quits cleanly when asked to. And in
// the process itself, a printed line still reaches the game log when the console write fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/Console.h"
#include "app/FdOutputStream.h"
#include "support/TestGame.h"

namespace {

// The exit of a child, or that it is still running.
struct ChildState {
    bool running = false;
    bool exited = false;
    int status = 0;
    int signal = 0;
};

ChildState wait_for(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ChildState state;
            state.exited = WIFEXITED(status);
            state.status = state.exited ? WEXITSTATUS(status) : 0;
            state.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return state;
        }
        if (std::chrono::steady_clock::now() >= deadline) return ChildState{true, false, 0, 0};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts the game headless with `stdout_fd` as its standard output and no standard input.
pid_t start_game(int stdout_fd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // In the child: only async-signal-safe calls until exec.
    dup2(stdout_fd, STDOUT_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell would start it: a write to the closed pipe kills
    char videodriver[] = "SDL_VIDEODRIVER=dummy";
    char audiodriver[] = "SDL_AUDIODRIVER=dummy";
    char* environment[] = {videodriver, audiodriver, nullptr};
    char* arguments[] = {const_cast<char*>(KESTRAVA_GAME_EXECUTABLE), nullptr};
    execve(KESTRAVA_GAME_EXECUTABLE, arguments, environment);
    _exit(127);
}

void expect_runs_and_quits(int stdout_fd, const char* what) {
    SCOPED_TRACE(what);
    const pid_t pid = start_game(stdout_fd);
    ASSERT_GT(pid, 0);
    close(stdout_fd);

    ChildState state = wait_for(pid, std::chrono::seconds(2));
    if (!state.running) {
        ADD_FAILURE() << "the game ended within 2 s: "
                      << (state.signal == SIGPIPE ? std::string("killed by SIGPIPE")
                          : state.signal          ? "killed by signal " + std::to_string(state.signal)
                                                  : "exit status " + std::to_string(state.status));
        return;
    }
    // SDL turns SIGTERM into a window-close event, which the game answers with its quit.
    kill(pid, SIGTERM);
    state = wait_for(pid, std::chrono::seconds(10));
    if (state.running) {
        kill(pid, SIGKILL);
        wait_for(pid, std::chrono::seconds(5));
        FAIL() << "the game did not quit on a window close";
    }
    EXPECT_TRUE(state.exited) << "signal " << state.signal;
    EXPECT_EQ(state.status, 0);
}

TEST(Console, TheGameRunsOnWhenNobodyReadsItsOutput) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    expect_runs_and_quits(ends[1], "a pipe whose read end is closed");
}

TEST(Console, TheGameRunsOnWhenItsOutputRefusesEveryWrite) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    expect_runs_and_quits(full, "/dev/full");
}

TEST(Console, APrintedLineReachesTheLogWhenTheConsoleWriteFails) {
    Console::ignore_broken_pipe();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    FdOutputStream closed_console(ends[1]);
    TestGame game(std::nullopt, 1, false);
    GameOutputRedirector tee(game.game(), closed_console);
    OutputStream* previous = Console::install(&tee);
    Console::print("已向所有玩家发放初始手牌。");
    Console::print(std::string(100000, 'x'));  // more than a pipe buffer: no partial-write loop may spin
    Console::output().flush();
    Console::install(previous);
    close(ends[1]);

    ASSERT_GE(game->log_messages.size(), 2u);
    EXPECT_EQ(game->log_messages[game->log_messages.size() - 2], "已向所有玩家发放初始手牌。");
    EXPECT_EQ(game->log_messages.back().size(), 100000u);
}

}  // namespace
