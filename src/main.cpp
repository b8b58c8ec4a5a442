// Entry point: read the command line, resolve the asset root, start SDL, build the match controller,
// put the console tee in place, print the deal line and run the frame loop until the players quit.
#include <cstdio>
#include <exception>
#include <random>

#include "app/AssetPaths.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/ResourcePath.h"
#include "game/GameOutputRedirector.h"
#include "game/Kestrava.h"
#include "game/MediaLibrary.h"

int main(int argc, char** argv) {
    const CommandLine::Options options = CommandLine::parse(argc, argv);
    switch (options.action) {
        case CommandLine::Action::ShowHelp:
            std::fputs(CommandLine::help_text().c_str(), stdout);
            return 0;
        case CommandLine::Action::ShowVersion:
            std::fputs(CommandLine::version_text().c_str(), stdout);
            return 0;
        case CommandLine::Action::Fail:
            std::fprintf(stderr, "KESTRAVA: %s\n", options.error.c_str());
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    Console::ignore_broken_pipe();
    AssetPaths::resolve(asset_root_for(resource_path("")));

    if (!MediaLibrary::init()) {
        std::fprintf(stderr, "KESTRAVA: 无法启动图形界面（没有可用的显示器？）: %s\n", SDL_GetError());
        MediaLibrary::shutdown();
        return 1;
    }
    try {
        Kestrava game(options.seed);
        if (options.vs_computer) {
            const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
            game.seat_computer(options.computer_first ? 0 : 1,
                               options.difficulty.value_or(Difficulty::Normal), seed);
        }
        OutputStream& real_stdout = Console::real_stdout();
        GameOutputRedirector tee(game, real_stdout);
        Console::install(&tee);
        Console::print("已向所有玩家发放初始手牌。");
        game.run_game();
        Console::install(nullptr);
        real_stdout.flush();
    } catch (const StartupError& error) {
        std::fprintf(stderr, "KESTRAVA: %s\n", error.what());
        MediaLibrary::shutdown();
        return 1;
    }
    MediaLibrary::shutdown();
    std::fflush(stdout);
    return 0;
}
