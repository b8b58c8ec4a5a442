// libFuzzer target for the network's receive path: every input is a series of client messages
// (see tests/net/LobbyFuzzCase.h) sent to a lobby holding one match. The decoder must answer
// every input, the lobby must answer each message with messages a client can read, and the match
// may change only by a move its sender is told of. Anything else aborts, so libFuzzer keeps the
// input; save it in tests/fuzz_regressions/protocol/. Built and run by scripts/fuzz.sh protocol.
#include <cstdio>
#include <cstdlib>

#include "net/LobbyFuzzCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = lobby_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "protocol fuzzer: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
