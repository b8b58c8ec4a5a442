// kestrava_net_client: one seat of a match played by the computer (the cheapest level) through a
// ClientLink, for the scripts and tests that drive a real server: it creates, joins or resumes a
// match, prints what a script needs on standard output, and after a dropped connection tries
// again with the seat's token while the grace period lasts.
//
//   seated CODE SEAT TOKEN      once the server gave the seat
//   moved N                     after each of its moves is answered
//   view KEY...                 after each message that changed what the seat sees (snapshot:
//                               "view snapshot KEY...")
//   storage                     a move the server could not keep (error storage): the seat
//                               chooses again a little later; a resume it could not serve
//                               (error storage before the snapshot): the seat reconnects
//   relocating                  the server no longer holds the match (error moved): the seat
//                               reconnects when the server closes, and resumes wherever the
//                               match is now
//   finished winner=K|draw      at the end of the match (exit status 0)
// A create or join the server could not keep prints "storage" and exits with status 3.

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "ComputerSeat.h"
#include "net/ClientLink.h"
#include "net/ReconnectBackoff.h"

namespace {

constexpr const char* USAGE =
    "Usage: kestrava_net_client URL (--create | --join CODE | --resume CODE TOKEN)\n"
    "                           [--ca FILE] [--delay-ms N] [--grace-s N] [--idle-s N] [--seed N]\n";

struct ClientCommand {
    std::string url;
    std::string action;
    std::string code;
    std::string token;
    std::string ca_file;
    int delay_ms = 0;
    int grace_s = 120;
    int idle_s = 0;
    std::uint64_t seed = 1;
};

// What a seat sees that only moves forward as the match goes on, for scripts to compare two
// moments: phase, turn, mulligans confirmed, plays this turn, cards played or out of the game,
// then the deck and the hands.
std::string progress(const SeatView& view) {
    return "phase=" + std::to_string(static_cast<int>(view.phase)) + " turn=" + std::to_string(view.turn) +
           " confirmed=" + std::to_string(int(view.mulligan_done[0]) + int(view.mulligan_done[1])) +
           " plays=" + std::to_string(view.plays_this_turn) +
           " gone=" + std::to_string(view.played_pile.size() + view.out_of_game.size()) +
           " deck=" + std::to_string(view.deck_size) + " hand=" + std::to_string(view.own_hand.size()) +
           " other=" + std::to_string(view.other_hand_size);
}

// Strict on purpose: from_chars takes no leading space or plus sign, and comparing end with the
// end of the text refuses trailing characters, so "12x" fails though 12 was read. A number too
// large for long long fails through ec.
bool number(const char* text, long long low, long long high, long long& value) {
    const std::string_view view(text);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return ec == std::errc() && end == view.data() + view.size() && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    ClientCommand command;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long long value = 0;
        const int left = argc - i - 1;
        if (option == "--create") {
            command.action = "create";
        } else if (option == "--join" && left >= 1) {
            command.action = "join";
            command.code = argv[++i];
        } else if (option == "--resume" && left >= 2) {
            command.action = "resume";
            command.code = argv[++i];
            command.token = argv[++i];
        } else if (option == "--ca" && left >= 1) {
            command.ca_file = argv[++i];
        } else if (option == "--delay-ms" && left >= 1 && number(argv[++i], 0, 60000, value)) {
            command.delay_ms = static_cast<int>(value);
        } else if (option == "--grace-s" && left >= 1 && number(argv[++i], 1, 86400, value)) {
            command.grace_s = static_cast<int>(value);
        } else if (option == "--idle-s" && left >= 1 && number(argv[++i], 2, 3600, value)) {
            command.idle_s = static_cast<int>(value);
        } else if (option == "--seed" && left >= 1 && number(argv[++i], 0, 1LL << 62, value)) {
            command.seed = static_cast<std::uint64_t>(value);
        } else if (option.rfind("--", 0) != 0 && command.url.empty()) {
            command.url = option;
        } else {
            std::cerr << "kestrava_net_client: bad option " << option << "\n" << USAGE;
            return 2;
        }
    }
    std::string error;
    const auto address = ServerAddress::parse(command.url, error);
    if (!address || command.action.empty()) {
        std::cerr << "kestrava_net_client: " << (address ? "say --create, --join or --resume" : error) << "\n"
                  << USAGE;
        return 2;
    }
    ClientOptions options;
    options.address = *address;
    options.ca_file = command.ca_file;
    // How long a silent server is waited for before the link is taken for dead (half of it
    // brings a ping); without the option, the link's default.
    if (command.idle_s > 0) options.idle_timeout = std::chrono::seconds(command.idle_s);

    ComputerSeat seat(Difficulty::Easy, command.seed);
    if (command.action == "resume") seat.resume_as(command.code, command.token);
    bool announced = false;
    int moves = 0;
    int snapshots = 0;
    std::string shown;
    std::chrono::steady_clock::time_point last_move{};
    std::optional<ReconnectBackoff> backoff;
    // KESTRAVA_NET_CLIENT_TRACE=1: every event of every link on standard error, for a drill's
    // failure to show what the seat was told.
    const bool trace = std::getenv("KESTRAVA_NET_CLIENT_TRACE") != nullptr;
    for (;;) {
        // The match's code in the handshake whenever it is known, so that a proxy in front of
        // several servers routes this connection to the match's server.
        options.match_code = seat.seated() ? seat.code() : command.code;
        ClientLink link(options);
        if (!link.start(error)) {
            std::cerr << "kestrava_net_client: " << error << '\n';
            return 1;
        }
        bool reconnect = false;
        // Snapshots before this link: a resume is served once one more arrives.
        const int snapshots_before = seat.snapshots();
        while (!reconnect) {
            link.wait(std::chrono::milliseconds(1000));
            for (auto& event : link.poll()) {
                if (trace)
                    std::cerr << "kestrava_net_client: event " << static_cast<int>(event.kind) << ' '
                              << event.text << '\n';
                if (event.kind == LinkEvent::Kind::Opened) {
                    backoff.reset();
                    if (seat.seated()) {
                        link.send(
                            nlohmann::json{{"type", "resume"}, {"code", seat.code()}, {"token", seat.token()}}
                                .dump());
                    } else if (command.action == "create") {
                        link.send(R"({"type":"create"})");
                    } else if (command.action == "join") {
                        link.send(nlohmann::json{{"type", "join"}, {"code", command.code}}.dump());
                    } else {
                        link.send(nlohmann::json{
                            {"type", "resume"}, {"code", command.code}, {"token", command.token}}
                                      .dump());
                    }
                } else if (event.kind == LinkEvent::Kind::Closed) {
                    std::cerr << "kestrava_net_client: connection over: " << event.text << '\n';
                    if (!seat.seated()) return 1;
                    seat.forget_awaiting();
                    if (!backoff)
                        backoff.emplace(std::chrono::seconds(command.grace_s),
                                        ReconnectBackoff::Clock::now());
                    const auto at = backoff->next(ReconnectBackoff::Clock::now());
                    if (!at) {
                        std::cerr << "kestrava_net_client: the grace period is over\n";
                        return 1;
                    }
                    std::this_thread::sleep_until(*at);
                    reconnect = true;
                } else if (!event.text.empty()) {
                    if (!seat.take(event.text)) {
                        // A closing server says so before its close frame: the seat comes back later.
                        if (seat.error().rfind("error server_closing", 0) == 0) continue;
                        // A server that lost the match says so before it closes: the seat
                        // resumes wherever the match is now.
                        if (seat.error().rfind("error moved", 0) == 0) {
                            std::cout << "relocating" << std::endl;
                            continue;
                        }
                        if (seat.error().rfind("error storage", 0) == 0) {
                            std::cout << "storage" << std::endl;
                            if (!seat.seated()) return 3;
                            if (seat.snapshots() == snapshots_before) {
                                // The resume itself was refused: try again on a new link.
                                link.close();
                                continue;
                            }
                            // Nothing changed: the same position, a little later.
                            seat.take_back_move();
                            last_move = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
                            continue;
                        }
                        std::cerr << "kestrava_net_client: " << seat.error() << '\n';
                        return 1;
                    }
                    if (seat.view()) {
                        const bool snapshot = seat.snapshots() != snapshots;
                        snapshots = seat.snapshots();
                        const std::string now_shown = progress(*seat.view());
                        if (snapshot || now_shown != shown)
                            std::cout << "view " << (snapshot ? "snapshot " : "") << now_shown << std::endl;
                        shown = now_shown;
                    }
                    if (!announced && seat.seated() && seat.seat() >= 0) {
                        announced = true;
                        std::cout << "seated " << seat.code() << ' ' << seat.seat() << ' ' << seat.token()
                                  << std::endl;
                    }
                    if (seat.answered()) std::cout << "moved " << ++moves << std::endl;
                    if (seat.finished()) {
                        const auto& view = *seat.view();
                        std::cout << "finished "
                                  << (view.winner ? "winner=" + std::to_string(*view.winner)
                                                  : std::string("draw"))
                                  << std::endl;
                        return 0;
                    }
                }
            }
            // On a new link the seat moves only once the server served it there (a snapshot): a
            // view from before the drop is no licence to move on a link not yet resumed.
            if (!reconnect && seat.snapshots() != snapshots_before && seat.may_move()) {
                if (command.delay_ms > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(command.delay_ms));
                // At most 20 moves a second, the server's rate limit (after a burst of 40): a
                // whole match answered at full speed would pass it.
                std::this_thread::sleep_until(last_move + std::chrono::milliseconds(50));
                if (auto move = seat.next_move()) {
                    last_move = std::chrono::steady_clock::now();
                    link.send(std::move(*move));
                }
            }
        }
    }
}
