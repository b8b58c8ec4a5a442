/*
 * Turns a server address into a table on that server, either blocking until it is seated or as an
 * attempt that is polled. Both ways go through make_table, which parses the address, fills in the
 * request and ties the link's notice to SDL's event queue; they differ in who drives the opening
 * afterwards. Failures come back as text, and an empty string means success.
 */
#include "game/NetworkMatch.h"

#include <SDL.h>

#include "net/ServerAddress.h"
#include "net/ShownAddress.h"

namespace {
constexpr std::chrono::milliseconds OPEN_TIMEOUT{10000};
}  // namespace

namespace {
// The table for `address`, not yet connected; nullptr, with `error` set, for an address that is
// not one.
std::unique_ptr<RemoteTable> make_table(const std::string& address, const std::optional<std::string>& code,
                                        const std::string& ca_file,
                                        const std::vector<std::string>& shown_addresses, std::string& error) {
    std::string parse_error;
    const std::optional<ServerAddress> server = ServerAddress::parse(address, parse_error);
    if (!server) {
        error = "服务器地址“" + address + "”无效：" + parse_error;
        return nullptr;
    }
    RemoteTable::Request request;
    request.link.address = *server;
    request.link.ca_file = ca_file;
    request.code = code;
    request.shown_addresses = shown_addresses;
    // The waiting player is shown these addresses, so an empty list falls back to the parsed
    // server's own host and port.
    if (request.shown_addresses.empty()) request.shown_addresses.push_back(server->host_port());
    request.tokens = SeatTokenStore::from_environment();
    auto table = std::make_unique<RemoteTable>(std::move(request));
    // Whatever arrives wakes a frame loop that waits for input.
    table->set_notify([] {
        // Without SDL's event subsystem there is no queue to push to. The event carries no data:
        // its arrival alone ends the wait.
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    });
    return table;
}
}  // namespace

std::unique_ptr<RemoteTable> NetworkMatch::open(const std::string& address,
                                                const std::optional<std::string>& code,
                                                const std::string& ca_file,
                                                const std::vector<std::string>& shown_addresses,
                                                std::string& error) {
    std::unique_ptr<RemoteTable> table = make_table(address, code, ca_file, shown_addresses, error);
    if (!table) return nullptr;
    // An empty string means seated. On a failure the table, and the link it owns, is destroyed on
    // return.
    error = table->open(OPEN_TIMEOUT);
    if (!error.empty()) return nullptr;
    return table;
}

std::unique_ptr<NetworkAttempt> NetworkMatch::start(const std::string& address,
                                                    const std::optional<std::string>& code,
                                                    const std::string& ca_file,
                                                    const std::vector<std::string>& shown_addresses,
                                                    PendingNetworkMatch::Seated seated) {
    std::string error;
    std::unique_ptr<RemoteTable> table = make_table(address, code, ca_file, shown_addresses, error);
    // A null table is passed on together with its error, so a bad address still yields an attempt
    // to poll.
    return std::make_unique<PendingNetworkMatch>(std::move(table), std::move(error), OPEN_TIMEOUT,
                                                 std::move(seated));
}

std::vector<std::string> NetworkMatch::local_addresses(unsigned port) {
    // The embedded server listens on every IPv4 interface (0.0.0.0) only: IPv6 addresses would
    // reach no one.
    std::vector<std::string> ipv4;
    // A colon is in every textual IPv6 address and in no dotted IPv4 one. The test must come
    // before with_port, which adds the port.
    for (const std::string& address : ShownAddress::interface_addresses())
        if (address.find(':') == std::string::npos) ipv4.push_back(address);
    std::vector<std::string> shown;
    for (const std::string& host : ShownAddress::ranked(ipv4))
        shown.push_back(ShownAddress::with_port(host, port));
    return shown;
}
