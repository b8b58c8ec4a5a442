// kestrava_hidden_twin: for a server seed N (KESTRAVA_SERVER_SEED), the next seed whose first
// match deals seat 0 exactly the same view (its hand, every count, its legal moves) but other
// hidden cards (the other hand, the deck order): the cluster drill plays both through the proxy
// and compares every byte seat 0 receives before the other seat acts.
//
//   kestrava_hidden_twin N      prints the twin seed, or fails after a million tries
//
// A server's first match is dealt from the first seed words its lobby draws (the match code of
// a shared store comes from the connection's side, the token after the seed): the drill checks
// that the two seeds' first snapshots do agree, so a change of that order fails it loudly.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "match/Match.h"
#include "net/Entropy.h"
#include "net/Protocol.h"

namespace {

Match first_match(std::uint64_t seed) {
    Entropy entropy(Entropy::seeded(seed));
    return Match(entropy.seed(), "");
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 0;
    const std::string_view text = argc == 2 ? argv[1] : "";
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (argc != 2 || ec != std::errc() || end != text.data() + text.size()) {
        std::cerr << "usage: kestrava_hidden_twin SEED\n";
        return 2;
    }
    const Match original = first_match(seed);
    const std::string seen = Protocol::view_text(original.view(0, false), original.legal_moves(0));
    const MatchSetup hidden = original.setup();
    for (std::uint64_t candidate = seed + 1; candidate < seed + 1000000; ++candidate) {
        const Match other = first_match(candidate);
        if (Protocol::view_text(other.view(0, false), other.legal_moves(0)) != seen) continue;
        const MatchSetup setup = other.setup();
        if (setup.seats[1].hand == hidden.seats[1].hand && setup.deck == hidden.deck) continue;
        std::cout << candidate << '\n';
        return 0;
    }
    std::cerr << "kestrava_hidden_twin: no twin of seed " << seed << " within a million seeds\n";
    return 1;
}
