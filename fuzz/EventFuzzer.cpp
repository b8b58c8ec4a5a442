// libFuzzer target: every input is one FuzzCase (four seed bytes, then frames of input events)
// played over a fresh headless match with the invariants checked after every frame. A broken
// invariant aborts, so libFuzzer keeps the input; save it in tests/fuzz_regressions/.
// Built and run by scripts/fuzz.sh.
#include <cstdio>
#include <cstdlib>

#include "sim/FuzzCase.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One frame in four is drawn (and every frame with events): a whole match per input is slow.
    MatchSimulator::Outcome outcome = FuzzCase::replay(data, size, 4);
    if (outcome.violation) {
        std::fprintf(stderr, "event fuzzer: %s\n", outcome.violation->c_str());
        std::abort();
    }
    return 0;
}
