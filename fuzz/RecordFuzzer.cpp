// libFuzzer target for the match record reader: every input is the bytes of a record file. The
// reader must answer every input with a record or a one-line refusal; a record it accepts must
// replay move by move through a fresh match from its seed without a refused move, and written out
// again must read back to the same version, seed, start time and moves. Anything else aborts, so libFuzzer
// keeps the input; save it in tests/fuzz_regressions/records/. Built and run by scripts/fuzz.sh records.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "match/Match.h"
#include "match/MatchRecord.h"

namespace {
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "record fuzzer: %s\n", what.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    const std::optional<MatchRecord> record = MatchRecord::parse(in, error);
    if (!record) {
        if (error.empty() || error.find('\n') != std::string::npos) fail("refusal not one line: " + error);
        return 0;
    }
    Match match(record->seed_words, "t");
    LineChain chain;
    std::string text = record->version == 1 ? MatchRecord::header(record->seed)
                       : record->version == 2
                           ? MatchRecord::header(record->seed_words, record->start_time)
                           : MatchRecord::header(record->seed_words, record->start_time, chain);
    for (const Move& move : record->moves) {
        const Match::Outcome outcome = match.apply(move);
        if (!outcome.accepted) fail("accepted record refuses " + MatchRecord::line(move) + outcome.reason);
        match.land_all_draws();
        text += record->version == 3 ? MatchRecord::line(move, chain) : MatchRecord::line(move);
    }
    std::istringstream again(text);
    const std::optional<MatchRecord> reread = MatchRecord::parse(again, error);
    if (!reread || reread->version != record->version || reread->seed_words != record->seed_words ||
        reread->start_time != record->start_time || reread->moves != record->moves)
        fail("the record written again reads back differently: " + error);
    return 0;
}
