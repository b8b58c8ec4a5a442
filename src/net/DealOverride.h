#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "match/MatchSetup.h"

// A test's way to deal a server's matches apart in what one seat cannot see: with
// KESTRAVA_SERVER_REDEAL="SEAT SALT KEPT" every new match's other hand and deck (below the KEPT
// cards on its top) are shuffled anew with SALT, and its generator seeded apart, while SEAT's
// view stays the same. Two servers seeded alike (KESTRAVA_SERVER_SEED) with different salts then
// must send that seat the same bytes until it may tell the deals apart. Only for servers that
// keep no files: a record names the seed only, and would not replay the changed deal.
struct DealOverride {
    static constexpr const char* VARIABLE = "KESTRAVA_SERVER_REDEAL";

    int seat = 0;
    std::uint32_t salt = 0;
    std::size_t kept_on_top = 0;

    // The override VARIABLE names, or none (also for a malformed value, with `note` saying so);
    // `note` is a line for the log whenever the variable is set.
    static std::optional<DealOverride> from_environment(std::string& note);
    // `setup` with the override applied.
    MatchSetup apply(const MatchSetup& setup) const;
};
