#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/PendingNetworkMatch.h"
#include "game/RemoteTable.h"

// Starting a match on a server, for the command line (--join, --host) and the start screen:
// connects, takes the seat and waits for the first snapshot, or says in one Chinese sentence why
// it could not. Nothing here exits the program.
class NetworkMatch {
  public:
    // A table on the server at `address` (HOST[:PORT], ws://… or wss://…): a new match without a
    // code, else that match (resumed with a kept token no running client holds, else joined as
    // the free seat). `shown_addresses` are what the table tells the other player, best first
    // (empty: the address as given). nullptr, with `error` set, when it cannot start.
    static std::unique_ptr<RemoteTable> open(const std::string& address,
                                             const std::optional<std::string>& code,
                                             const std::string& ca_file,
                                             const std::vector<std::string>& shown_addresses,
                                             std::string& error);
    // The same table opened in steps for the start screen: the attempt hands the table to
    // `seated` once the seat is taken, or says why it could not.
    static std::unique_ptr<NetworkAttempt> start(const std::string& address,
                                                 const std::optional<std::string>& code,
                                                 const std::string& ca_file,
                                                 const std::vector<std::string>& shown_addresses,
                                                 PendingNetworkMatch::Seated seated);
    // This computer's addresses ("HOST:PORT" with `port`) as another computer would reach it,
    // best first; 127.0.0.1 alone when no other computer can.
    static std::vector<std::string> local_addresses(unsigned port);
};
