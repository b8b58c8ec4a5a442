#pragma once

#include <optional>
#include <string_view>

// How well the computer plays: rules of thumb, or a search with a small or a large budget.
enum class Difficulty { Easy, Normal, Hard };

// "easy", "normal" or "hard", or nothing for any other text.
std::optional<Difficulty> parse_difficulty(std::string_view text);
const char* difficulty_name(Difficulty difficulty);
