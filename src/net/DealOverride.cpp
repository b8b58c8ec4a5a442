/*
 * Reads a test's deal override from the environment and applies it to a match setup through
 * redealt().
 */
#include "net/DealOverride.h"

#include <cstdlib>
#include <sstream>

#include "match/HiddenCards.h"

std::optional<DealOverride> DealOverride::from_environment(std::string& note) {
    note.clear();
    const char* text = std::getenv(VARIABLE);
    if (!text || !*text) return std::nullopt;
    std::istringstream fields(text);
    long long seat = -1;
    unsigned long long salt = 0;
    unsigned long long kept = 0;
    std::string extra;
    // Exactly three numbers pass: "0 7 5" does, while "0 7" and "0 7 x" do not. The salt is read
    // into a wider type so that one over 32 bits is refused here instead of being cut by the cast
    // below.
    if (!(fields >> seat >> salt >> kept) || (fields >> extra) || (seat != 0 && seat != 1) ||
        salt > UINT32_MAX || kept > 1000) {
        note = std::string(VARIABLE) + " is not \"SEAT SALT KEPT\": ignored, matches are dealt as usual";
        return std::nullopt;
    }
    note = std::string(VARIABLE) + "=" + text +
           ": what that seat cannot see is dealt anew in matches kept without files (for tests only)";
    return DealOverride{static_cast<int>(seat), static_cast<std::uint32_t>(salt),
                        static_cast<std::size_t>(kept)};
}

MatchSetup DealOverride::apply(const MatchSetup& setup) const {
    return redealt(setup, seat, salt, kept_on_top);
}
