/*
 * Works out which lines of a snapshot's log are new by laying the end of the remembered lines over
 * the start of that log.
 */
#include "game/SeenLog.h"

#include <algorithm>

#include "match/Match.h"

void SeenLog::clear() {
    lines_.clear();
}

void SeenLog::keep(const std::string& line) {
    lines_.push_back(line);
    while (lines_.size() > static_cast<std::size_t>(Match::MAX_LOG_LINES)) lines_.pop_front();
}

std::vector<MatchEvent> SeenLog::take(const std::vector<std::string>& log, const std::vector<int>& printed) {
    std::size_t from = 0;
    const std::size_t seen = lines_.size();
    // Cutting as little as possible from the front first makes the first match the longest one.
    // With a, b, c seen and b, c, d in the snapshot, cut 0 fails, cut 1 matches two lines, and d
    // alone is returned.
    for (std::size_t cut = 0; cut < seen; ++cut) {
        const std::size_t overlap = seen - cut;
        if (overlap > log.size()) continue;
        if (std::equal(lines_.begin() + static_cast<std::ptrdiff_t>(cut), lines_.end(), log.begin())) {
            from = overlap;
            break;
        }
    }
    std::vector<MatchEvent> events;
    // Skips the printed indexes that belong to lines already seen.
    auto next_printed = std::lower_bound(printed.begin(), printed.end(), static_cast<int>(from));
    for (std::size_t i = from; i < log.size(); ++i) {
        MatchEvent event;
        const bool is_printed = next_printed != printed.end() && *next_printed == static_cast<int>(i);
        if (is_printed) ++next_printed;
        event.type = is_printed ? MatchEvent::Type::ConsoleLine : MatchEvent::Type::LogLine;
        event.text = log[i];
        events.push_back(std::move(event));
    }
    lines_.assign(log.begin(), log.end());
    return events;
}
