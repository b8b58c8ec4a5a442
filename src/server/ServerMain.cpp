// kestrava-server: the match server on its own, without a window, sound or SDL. It listens for
// WebSocket clients, hosts any number of matches, keeps their records in the data directory and
// rebuilds the unfinished ones when it starts again.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/DataFolder.h"
#include "app/Version.h"
#include "net/Entropy.h"
#include "net/MatchStoreFactory.h"
#include "net/OriginPolicy.h"
#include "net/ServerAddress.h"
#include "net/WebSocketServer.h"

namespace {

// Turns the command line into a ServerCommand, copies that into ServerOptions and runs one
// WebSocketServer until a signal ends it. Parsing touches neither disk nor network, so a bad
// option, --help or --version ends the program before anything is created. After that the order
// matters: directories are checked, the stop signals are blocked, the store is opened, and only
// then is the server built and started. The main thread then waits in sigwait, and the signal it
// receives decides between a plain stop, a drain and a failure exit. Exit status is 2 for a bad
// command line, 1 for a failure and 0 otherwise.
constexpr const char* USAGE =
    "Usage: kestrava-server [--port N] [--bind ADDRESS] [--data DIR | --store URI] [--grace SECONDS]\n"
    "                       [--web DIR] [--allow-origin ORIGIN]... [--computer-matches N]\n"
    "                       [--trusted-proxy ADDRESS]... [--server-name NAME]\n"
    "       kestrava-server --help | --version\n"
    "\n"
    "Hosts KESTRAVA matches for clients that connect with WebSocket (path /, subprotocol kestrava.1),\n"
    "and serves the game's web page on the same port over plain HTTP (GET / in a browser).\n"
    "\n"
    "  --port N          listen on port N (default 7410; 0 picks a free port, logged at start)\n"
    "  --bind ADDRESS    listen on this address only (default 0.0.0.0, every IPv4 interface;\n"
    "                    :: for IPv6 as well)\n"
    "  --data DIR        keep match records and seat tokens in DIR (created if missing) and rebuild\n"
    "                    its unfinished matches at start (never the web folder, nor inside it);\n"
    "                    without it (and without --store) nothing is written\n"
    "  --store URI       keep the matches in the PostgreSQL database at URI (postgresql://... or\n"
    "                    postgres://...), which several servers may share: each match is owned\n"
    "                    by one server at a time, a match not held here is taken over when its\n"
    "                    client comes here, and SIGTERM hands every match over before stopping\n"
    "                    (not with --data)\n"
    "  --server-name NAME\n"
    "                    this server's name in the shared store and its log (default: the host\n"
    "                    name); each start adds a suffix of its own\n"
    "  --grace SECONDS   how long a seat that dropped may take to come back before it loses\n"
    "                    (default 120)\n"
    "  --web DIR         serve the web page from DIR (default: the installed web folder,\n"
    "                    ../share/kestrava/web from the program, or web beside it in a build)\n"
    "  --allow-origin ORIGIN\n"
    "                    let pages from ORIGIN (http[s]://host[:port]) open matches as well as\n"
    "                    the page this server serves at an IP address or localhost (a page\n"
    "                    reached by a name needs its origin here); may be given several times\n"
    "  --computer-matches N\n"
    "                    hold at most N matches against the server's computer at once (default\n"
    "                    1000; 0 offers none); a create beyond it gets the error computer_full\n"
    "  --trusted-proxy ADDRESS\n"
    "                    a proxy (TLS, say) at ADDRESS whose X-Forwarded-For names the client:\n"
    "                    failed joins are then counted per client, not all as the proxy's\n"
    "                    (may be given more than once; without it the header is ignored)\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Logs one line per event to standard error, and at stop how long the computer took to decide.\n"
    "SIGTERM or SIGINT closes every connection with a reason and stops; the records are on disk\n"
    "before any move is announced. With --store, SIGTERM drains instead: the listener closes,\n"
    "GET /health answers 503, each match is handed over between two moves, and the server exits\n"
    "once all are (at most 30 s). GET /health answers 200 ok while the server serves.\n";

// Holds the parsed options, preset to the values used when an option is absent. USAGE repeats
// these defaults as plain text, so a change here needs the same change there. An empty data_dir,
// web_dir, store or server_name means the option was not given; main tests for exactly that.
struct ServerCommand {
    unsigned short port = ServerAddress::DEFAULT_PORT;
    std::string bind = "0.0.0.0";
    std::string data_dir;
    long grace_s = 120;
    std::string web_dir;
    std::vector<std::string> allowed_origins;
    long computer_matches = 1000;
    std::vector<std::string> trusted_proxies;
    std::string store;
    std::string server_name;
    bool help = false;
    bool version = false;
};

// Accepts only text that is one whole decimal number within low to high, both ends included. With
// 0 and 65535, "7410" gives 7410, while "70000", "-1", "80x", " 80" and an empty text all give
// nothing.
std::optional<long> parse_number(std::string_view text, long low, long high) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The test on `end` rejects trailing characters: from_chars reads "80x" as 80 without an error
    // and stops at the x. A number too large for a long is reported through ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// The command, or nothing with `error` set to one line.
std::optional<ServerCommand> parse_command(int argc, char** argv, std::string& error) {
    ServerCommand command;
    // Starts at 1 because argv[0] is the program's name. A repeated option overwrites its earlier
    // value, except --allow-origin and --trusted-proxy, which collect every value given.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the argument after the option and moves i past it, so the loop doesn't read the
        // value as an option. Whatever stands there is taken, even another option: "--port --help"
        // fails as a bad port number instead of showing the help. At the end of the line it sets
        // `error`, so callers need only return nothing.
        const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a later mistake still wins: "--help --nonsense"
            // prints the error and exits with 2.
            command.help = true;
        } else if (option == "--version") {
            command.version = true;
        } else if (option == "--port") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            const auto port = parse_number(*text, 0, 65535);
            if (!port) {
                error = "--port takes a number from 0 to 65535, not " + std::string(*text);
                return std::nullopt;
            }
            // The range check above makes this cast lossless: 65535 is the largest value a 16-bit
            // port holds.
            command.port = static_cast<unsigned short>(*port);
        } else if (option == "--bind") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            // Kept as typed; the address isn't parsed here but handed to the server through
            // bind_address.
            command.bind = std::string(*text);
        } else if (option == "--data") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            // An empty value, as from an unset shell variable, would otherwise look like no --data
            // at all, and the server would run without keeping records.
            if (text->empty()) {
                error = "--data needs a directory";
                return std::nullopt;
            }
            command.data_dir = std::string(*text);
        } else if (option == "--store") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            if (!MatchStoreFactory::is_store_uri(std::string(*text))) {
                error = "--store takes a PostgreSQL URI (postgresql://... or postgres://...), not " +
                        std::string(text->substr(0, 200));
                return std::nullopt;
            }
            command.store = std::string(*text);
        } else if (option == "--server-name") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            // The letter ranges are spelled out so that only ASCII passes, whatever the locale.
            // Empty is refused because main reads an empty name as a request for the host name.
            if (text->empty() || text->size() > 64 || !std::all_of(text->begin(), text->end(), [](char ch) {
                    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == ':';
                })) {
                error = "--server-name takes 1 to 64 letters, digits and - . _ :, not " +
                        std::string(text->substr(0, 200));
                return std::nullopt;
            }
            command.server_name = std::string(*text);
        } else if (option == "--grace") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            const auto grace = parse_number(*text, 1, 86400);
            if (!grace) {
                error = "--grace takes a number of seconds from 1 to 86400, not " + std::string(*text);
                return std::nullopt;
            }
            command.grace_s = *grace;
        } else if (option == "--web") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--web needs a directory";
                return std::nullopt;
            }
            command.web_dir = std::string(*text);
        } else if (option == "--allow-origin") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            std::string why;
            // `valid` puts the reason for a refusal in `why`, which becomes the end of the error
            // line.
            if (!OriginPolicy::valid(*text, why)) {
                error = "--allow-origin: " + why;
                return std::nullopt;
            }
            command.allowed_origins.emplace_back(*text);
        } else if (option == "--computer-matches") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            const auto bound = parse_number(*text, 0, 100000);
            if (!bound) {
                error = "--computer-matches takes a number from 0 to 100000, not " + std::string(*text);
                return std::nullopt;
            }
            command.computer_matches = *bound;
        } else if (option == "--trusted-proxy") {
            const auto text = value(option);
            if (!text) return std::nullopt;
            boost::system::error_code ec;
            // The overload with an error code is used so that a bad address becomes an error line
            // instead of an exception.
            auto address = boost::asio::ip::make_address(std::string(*text), ec);
            if (ec) {
                error = "--trusted-proxy takes an IP address, not " + std::string(*text);
                return std::nullopt;
            }
            // The form the server compares peers in: an IPv4 address mapped into IPv6 as IPv4.
            if (address.is_v6() && address.to_v6().is_v4_mapped())
                address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
            command.trusted_proxies.push_back(address.to_string());
        } else {
            error = "unknown option " + std::string(option) + " (see --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop so that the order of the two options makes no difference.
    if (!command.store.empty() && !command.data_dir.empty()) {
        error = "--store and --data name two places for the matches: give one";
        return std::nullopt;
    }
    return command;
}

// Raises the open-file limit to the hard limit (each connection holds a descriptor) and returns
// the connections the server may then hold, leaving room for the record files kept open.
std::size_t raise_descriptor_limit() {
    rlimit limit{};
    // When the limit can't be read, a fixed count is used instead and the limit is left alone.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1000;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read back because setrlimit may be refused; the count below then rests on the limit
        // really in force, not on the one asked for.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Room for the record files the store keeps open, and a margin.
    const rlim_t reserve = 64 + RecordStore::MAX_OPEN_FILES;
    // Under twice the reserve, subtracting it would leave few connections or wrap below zero in
    // this unsigned type, so half the limit is used. If the reserve were 100, a limit of 250 would
    // give 150 and a limit of 150 would give 75. At exactly 200 both ways give 100, so the count
    // has no jump.
    const rlim_t usable = limit.rlim_cur > 2 * reserve ? limit.rlim_cur - reserve : limit.rlim_cur / 2;
    // The cap also covers an unlimited descriptor count, which appears as a huge number.
    return static_cast<std::size_t>(std::min<rlim_t>(usable, 20000));
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto command = parse_command(argc, argv, error);
    if (!command) {
        std::cerr << "kestrava-server: " << error << '\n';
        return 2;
    }
    if (command->help) {
        std::cout << USAGE;
        return 0;
    }
    if (command->version) {
        std::cout << "kestrava-server " << Version::number << '\n';
        return 0;
    }
    if (!command->data_dir.empty()) {
        std::error_code ec;
        // The return value is ignored on purpose: it is also false when the directory already
        // exists, so only ec tells a failure.
        std::filesystem::create_directories(command->data_dir, ec);
        if (ec || !std::filesystem::is_directory(command->data_dir)) {
            std::cerr << "kestrava-server: cannot use the data directory " << command->data_dir << ": "
                      << (ec ? ec.message() : "not a directory") << '\n';
            return 1;
        }
    }
    if (!command->web_dir.empty()) {
        std::error_code ec;
        // Unlike the data directory, the web folder is never created, only required to exist.
        if (!std::filesystem::is_directory(command->web_dir, ec)) {
            std::cerr << "kestrava-server: --web " << command->web_dir << ": not a directory\n";
            return 1;
        }
    }

    // SIGTERM and SIGINT are taken by sigwait below, on this thread: blocked before any thread
    // starts, so every thread inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Raised by the server itself when its records cannot be synced.
    sigaddset(&stop_signals, SIGUSR1);
    // Blocked signals stay pending, so one that arrives while the server is still starting isn't
    // lost: sigwait takes it later.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A write to a connection the client has closed then fails with an error instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);

    ServerOptions options;
    if (!command->store.empty()) {
        std::string name = command->server_name;
        if (name.empty()) {
            char host[256] = {};
            // The buffer is zeroed and its last byte withheld from gethostname, since a name cut
            // to fit may come without a terminator. An empty host name falls back like a failed
            // call.
            name = ::gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "kestrava-server";
        }
        std::string store_error;
        options.lobby.store = MatchStoreFactory::open_shared(command->store, name, store_error);
        if (!options.lobby.store) {
            std::cerr << "kestrava-server: cannot open the store: " << store_error << '\n';
            return 1;
        }
        std::cerr << "kestrava-server: matches kept in the shared store as "
                  << options.lobby.store->owner_name() << '\n';
    }
    options.bind_address = command->bind;
    options.lobby.data_dir = command->data_dir;
    options.lobby.grace = std::chrono::seconds(command->grace_s);
    options.lobby.max_computer_matches = static_cast<std::size_t>(command->computer_matches);
    options.trusted_proxies = command->trusted_proxies;
    options.max_connections = raise_descriptor_limit();
    // The page and the asset pack: where the game finds its own installed data.
    const auto exe_dir = DataFolder::executable_dir();
    // Only a folder given with --web was checked above; the one found beside the program is passed
    // on as it is.
    options.web_dir =
        command->web_dir.empty() ? DataFolder::find(exe_dir, "web") : std::filesystem::path(command->web_dir);
    options.assets_dir = DataFolder::find(exe_dir, "assets");
    options.allowed_origins = command->allowed_origins;
    // Sends the signal to the process itself, which wakes the main thread in sigwait. The server
    // is thus stopped from there and not from inside its own callback.
    options.failed = [] { ::kill(::getpid(), SIGUSR1); };
    std::string seed_note;
    options.lobby.entropy = Entropy::from_environment(seed_note);
    if (!seed_note.empty()) std::cerr << "kestrava-server: " << seed_note << '\n';
    // Moves the options away, store included, so nothing may read `options` after this line.
    WebSocketServer server(std::move(options));
    if (!server.start(command->port)) {
        std::cerr << "kestrava-server: " << server.error() << '\n';
        return 1;
    }
    int signal_number = 0;
    // The signals remain blocked after this returns, so a second SIGTERM or SIGINT doesn't cut
    // short the drain or stop below.
    sigwait(&stop_signals, &signal_number);
    // Tested first because this is a failure: the exit status is 1, and matches aren't drained
    // even with a shared store.
    if (signal_number == SIGUSR1) {
        server.stop();
        std::cerr << "kestrava-server: stopped: the match records cannot be synced to the disk\n";
        return 1;
    }
    // Draining needs a shared store for another server to take the matches from. SIGINT skips it
    // even with --store and goes to the plain stop below.
    if (signal_number == SIGTERM && !command->store.empty()) {
        std::cerr << "kestrava-server: SIGTERM, draining\n";
        // Waits at most 30 seconds. A false result changes only the log line; the exit status is 0
        // either way.
        const bool handed_over = server.drain(std::chrono::seconds(30));
        std::cerr << "kestrava-server: stopped" << (handed_over ? "" : " (some matches were not handed over)")
                  << '\n';
        return 0;
    }
    // Reached by SIGINT, or by SIGTERM without --store; SIGUSR1 has already returned, so two names
    // are enough here.
    std::cerr << "kestrava-server: " << (signal_number == SIGTERM ? "SIGTERM" : "SIGINT") << ", closing\n";
    server.stop();
    std::cerr << "kestrava-server: stopped\n";
    return 0;
}
