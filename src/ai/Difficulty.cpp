/*
 * Turns difficulty levels into lower-case words and back, so each level's name parses to that
 * level again; matching is exact, so "Hard" gives nothing.
 */
#include "ai/Difficulty.h"

std::optional<Difficulty> parse_difficulty(std::string_view text) {
    if (text == "easy") return Difficulty::Easy;
    if (text == "normal") return Difficulty::Normal;
    if (text == "hard") return Difficulty::Hard;
    return std::nullopt;
}

const char* difficulty_name(Difficulty difficulty) {
    switch (difficulty) {
        case Difficulty::Easy:
            return "easy";
        case Difficulty::Normal:
            return "normal";
        case Difficulty::Hard:
            return "hard";
    }
    return "normal";
}
