// What this server holds in the shared store when another server's takeover notice and its own
// claim cross: the notice can arrive between the claim's commit and its hold().
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/pg/PgIncarnation.h"

namespace {

using namespace std::chrono_literals;

bool reports(PgIncarnation& incarnation, const std::string& code) {
    const std::vector<std::string> lost = incarnation.take_lost();
    return std::find(lost.begin(), lost.end(), code) != lost.end();
}

// A notice names the epoch the match was taken at: a hold under an older epoch (the claim it
// overtook) is lost at once, one under that epoch or a newer one (a notice left from an earlier
// holding, a claim that took the match back since) is kept; a notice for another incarnation's
// name, or after the hold, by the same rule.
TEST(PgIncarnation, ATakeoverNoticeCountsAgainstTheEpochItNames) {
    struct Case {
        const char* what;
        bool notice_first;
        const char* owner;
        std::int64_t taken_at;
        std::int64_t held_at;
        bool lost;
    };
    const Case cases[] = {
        {"notice before the hold it overtook", true, "a-1", 3, 2, true},
        {"notice before the hold, from an earlier holding", true, "a-1", 2, 2, false},
        {"notice before the hold, another incarnation's", true, "a-0", 3, 2, false},
        {"notice after the hold", false, "a-1", 3, 2, true},
        {"notice after the hold, older than it", false, "a-1", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PgIncarnation incarnation;
        const auto generation = incarnation.begin("a-1", PgIncarnation::Clock::now() + 1h);
        if (c.notice_first) incarnation.lost(c.owner, "ABCDEFGH", c.taken_at);
        ASSERT_TRUE(incarnation.hold(generation, "ABCDEFGH", PgIncarnation::Holding{c.held_at, {}}));
        if (!c.notice_first) incarnation.lost(c.owner, "ABCDEFGH", c.taken_at);
        EXPECT_EQ(reports(incarnation, "ABCDEFGH"), c.lost);
        const std::vector<std::string> held = incarnation.held(generation);
        EXPECT_EQ(std::count(held.begin(), held.end(), "ABCDEFGH"), c.lost ? 0 : 1);
    }
}

}  // namespace
