/*
 * Writes the seed words as MatchRecord::header() puts them after "seed ".
 */
#include "match/MatchSeed.h"

std::string MatchSeed::to_string() const {
    std::string text;
    for (std::uint32_t word : words) {
        if (!text.empty()) text += ' ';
        text += std::to_string(word);
    }
    return text;
}
