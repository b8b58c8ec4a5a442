// Entry point: read the command line, load the kept settings, resolve the asset root, start SDL,
// build the match controller, put the console tee in place, print the deal line and run the frame
// loop until the players quit; settings changed meanwhile are written back.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>

#include "app/AssetPaths.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/DataFolder.h"
#include "app/ResourcePath.h"
#include "app/Settings.h"
#include "app/SettingsKeeper.h"
#include "app/SettingsStore.h"
#include "game/GameOutputRedirector.h"
#include "game/Kestrava.h"
#include "game/MediaLibrary.h"
#include "game/NetworkMatch.h"
#include "match/MatchRecord.h"
#include "media/PicturePreload.h"
#include "net/Entropy.h"
#include "net/ServerAddress.h"
#include "net/WebSocketServer.h"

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
    std::error_code web_error;
    if (!options.web_dir.empty() && !std::filesystem::is_directory(options.web_dir, web_error)) {
        std::fprintf(stderr, "KESTRAVA: 选项 --web：%s 不是文件夹\n", options.web_dir.c_str());
        return 2;
    }
    // A record to play back is checked whole before any window opens.
    std::optional<MatchRecord> replay;
    if (!options.replay_file.empty()) {
        std::string error;
        replay = MatchRecord::load(options.replay_file, error);
        if (!replay) {
            std::fprintf(stderr, "KESTRAVA: %s\n", error.c_str());
            return 2;
        }
    }
    std::optional<MatchSeed> seed;
    if (replay) {
        seed = replay->seed_words;
    } else if (options.seed) {
        seed = MatchSeed(*options.seed);
    }
    std::ofstream record;
    if (!options.record_file.empty()) {
        // A replay never records (the command line refuses the pair): the seed here is one word.
        const std::uint32_t word = options.seed ? *options.seed : std::random_device{}();
        seed = MatchSeed(word);
        record.open(options.record_file, std::ios::binary | std::ios::trunc);
        if (record) record << MatchRecord::header(word) << std::flush;
        if (!record) {
            std::fprintf(stderr, "KESTRAVA: %s: 无法写入对局记录\n", options.record_file.c_str());
            return 2;
        }
    }
    Console::ignore_broken_pipe();
    // The player's kept settings (none when neither XDG_CONFIG_HOME nor HOME names a place).
    SettingsStore settings_store = SettingsStore::from_environment();
    const UserSettings kept = settings_store.load(std::cerr);
    SettingsKeeper settings(std::move(settings_store), kept, std::cerr);
    AssetPaths::resolve(asset_root_for(resource_path("")));
    // The table background, the largest picture, is decoded on a thread of its own while SDL
    // starts and the window opens.
    std::optional<PicturePreload> background;
    if (AssetPaths::assets_path && AssetPaths::exists(AssetPaths::ui_path / "background.png"))
        background.emplace(AssetPaths::ui_path / "background.png", Settings::width, Settings::height);

    if (!MediaLibrary::init()) {
        std::fprintf(stderr, "KESTRAVA: 无法启动图形界面（没有可用的显示器？）: %s\n", SDL_GetError());
        background.reset();
        MediaLibrary::shutdown();
        return 1;
    }
    // A network match is seated before the window opens: a server that cannot be reached, an
    // unknown code or a full match ends the program here with one line.
    std::unique_ptr<WebSocketServer> hosted;
    std::unique_ptr<RemoteTable> remote;
    if (options.network()) {
        std::string address = options.join_address;
        std::vector<std::string> shown;
        if (options.host) {
            ServerOptions served;
            // The page from --web or the installed web folder, the pictures from the asset root
            // the game itself draws with.
            served.web_dir = options.web_dir.empty() ? DataFolder::find(resource_path(""), "web")
                                                     : std::filesystem::path(options.web_dir);
            if (AssetPaths::assets_path) served.assets_dir = *AssetPaths::assets_path;
            // Tests that must deal the same match every time seed the hosted server's randomness.
            std::string seed_note;
            served.lobby.entropy = Entropy::from_environment(seed_note);
            if (!seed_note.empty()) std::fprintf(stderr, "KESTRAVA: %s\n", seed_note.c_str());
            hosted = std::make_unique<WebSocketServer>(std::move(served));
            if (!hosted->start(options.host_port.value_or(ServerAddress::DEFAULT_PORT))) {
                std::fprintf(stderr, "KESTRAVA: 无法开启对局服务器：%s\n", hosted->error().c_str());
                background.reset();
                MediaLibrary::shutdown();
                return 1;
            }
            address = "127.0.0.1:" + std::to_string(hosted->port());
            shown = NetworkMatch::local_addresses(hosted->port());
        }
        std::string error;
        remote = NetworkMatch::open(address, options.join_code, options.ca_file, shown, error);
        if (!remote) {
            std::fprintf(stderr, "KESTRAVA: %s\n", error.c_str());
            hosted.reset();
            background.reset();
            MediaLibrary::shutdown();
            return 1;
        }
        if (remote->waiting_for_opponent()) {
            std::printf("对局码 %s 地址 %s 链接 %s\n", remote->code().c_str(),
                        remote->shown_address().c_str(), remote->link().c_str());
            std::fflush(stdout);
        }
    }
    try {
        std::unique_ptr<Kestrava> shell =
            remote ? std::make_unique<Kestrava>(std::move(remote), background ? &*background : nullptr, kept)
                   : std::make_unique<Kestrava>(seed, background ? &*background : nullptr, kept);
        Kestrava& game = *shell;
        game.offer_network_matches();
        game.keep_settings_with(&settings);
        if (record.is_open()) game.record_to(&record);
        if (replay) game.replay(replay->moves);
        if (options.vs_computer) {
            const std::uint64_t computer_seed = options.seed ? *options.seed : std::random_device{}();
            game.seat_computer(options.computer_first ? 0 : 1,
                               options.difficulty.value_or(Difficulty::Normal), computer_seed);
        }
        if (options.hand_over) game.set_hand_over(true);
        OutputStream& real_stdout = Console::real_stdout();
        GameOutputRedirector tee(game, real_stdout);
        Console::install(&tee);
        // In menu mode each match from the start screen prints its own deal line; a network
        // match's follows its opening lines, as a local one's does.
        if (options.menu) {
            game.open_menu(options.seed);
        } else if (options.network()) {
            game.show_opening();
        } else {
            Console::print(Kestrava::DEAL_LINE);
        }
        game.run_game();
        Console::install(nullptr);
        real_stdout.flush();
    } catch (const StartupError& error) {
        std::fprintf(stderr, "KESTRAVA: %s\n", error.what());
        background.reset();
        MediaLibrary::shutdown();
        return 1;
    }
    MediaLibrary::shutdown();
    std::fflush(stdout);
    return 0;
}
