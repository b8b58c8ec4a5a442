#include "net/Lobby.h"

#include <utility>

#include "net/Protocol.h"

// The match host behind the lobby comes in the next change; until then every seat request is
// answered with a clear error, and malformed messages and the empty probe are answered as the
// protocol says.
class LobbyState {
  public:
    explicit LobbyState(LobbyOptions options) : options(std::move(options)) {}
    LobbyOptions options;
    std::vector<std::string> log;
};

Lobby::Lobby(LobbyOptions options) : state_(std::make_unique<LobbyState>(std::move(options))) {}
Lobby::~Lobby() = default;

std::vector<Outgoing> Lobby::receive(ConnectionId from, std::string_view text,
                                     std::chrono::steady_clock::time_point) {
    std::string error;
    const std::optional<ClientMessage> message = Protocol::decode_client(text, error);
    if (!message)
        return {Outgoing{from, Protocol::encode(ErrorMessage{Protocol::BAD_MESSAGE, error}), false, {}}};
    if (std::holds_alternative<EmptyRequest>(*message)) return {Outgoing{from, {}, false, {}}};
    return {Outgoing{
        from, Protocol::encode(ErrorMessage{Protocol::SERVER_FULL, "服务器暂不接受对局"}), false, {}}};
}

std::vector<Outgoing> Lobby::disconnected(ConnectionId, std::chrono::steady_clock::time_point) {
    return {};
}
std::vector<Outgoing> Lobby::tick(std::chrono::steady_clock::time_point) {
    return {};
}
std::vector<std::string> Lobby::restore(std::chrono::steady_clock::time_point) {
    return {};
}
std::vector<Outgoing> Lobby::shutdown() {
    return {};
}
std::vector<std::string> Lobby::take_log() {
    return std::exchange(state_->log, {});
}
std::size_t Lobby::match_count() const {
    return 0;
}
std::size_t Lobby::seated_connections() const {
    return 0;
}
