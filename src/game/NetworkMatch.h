#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/RemoteTable.h"

// Starting a match on a server, for the command line (--join, --host) and the start screen:
// connects, takes the seat and waits for the first snapshot, or says in one Chinese sentence why
// it could not. Nothing here exits the program.
class NetworkMatch {
  public:
    // A table on the server at `address` (HOST[:PORT], ws://… or wss://…): a new match without a
    // code, else that match (resumed with a kept token when there is one). `shown_address` is
    // what the table tells the other player (empty: the address as given). nullptr, with
    // `error` set, when it cannot start.
    static std::unique_ptr<RemoteTable> open(const std::string& address,
                                             const std::optional<std::string>& code,
                                             const std::string& ca_file, const std::string& shown_address,
                                             std::string& error);
    // This computer's address on its network as another computer would reach it, or 127.0.0.1.
    static std::string local_address();
};
