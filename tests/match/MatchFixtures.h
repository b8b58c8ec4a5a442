#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "match/Match.h"

// Cards written the way the table shows them: "弃牌 抵抗 总部", with "*" before a derived card.
inline std::vector<MatchCard> cards(const std::string& text) {
    std::vector<MatchCard> list;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const bool derived = word.front() == '*';
        CardKind kind;
        if (!CardKinds::by_name(derived ? word.substr(1) : word, kind)) throw std::invalid_argument(word);
        list.push_back(MatchCard{kind, derived});
    }
    return list;
}

inline std::string names(const std::vector<MatchCard>& list) {
    std::string text;
    for (const MatchCard& card : list) {
        if (!text.empty()) text += ' ';
        if (card.derived) text += '*';
        text += card.name();
    }
    return text;
}

// A position in the play phase, 玩家1 to move: both hands, the deck (top last) and where each
// Headquarters is (a hand that lists 总部 holds it).
inline MatchSetup position(const std::string& first_hand, const std::string& second_hand,
                           const std::string& deck = "",
                           HeadquartersState first_hq = HeadquartersState::InHand,
                           HeadquartersState second_hq = HeadquartersState::InHand) {
    MatchSetup setup;
    setup.seats[0].hand = cards(first_hand);
    setup.seats[1].hand = cards(second_hand);
    setup.seats[0].headquarters = first_hq;
    setup.seats[1].headquarters = second_hq;
    setup.seats[0].mulligan_done = setup.seats[1].mulligan_done = true;
    setup.deck = cards(deck);
    return setup;
}

// The lines logged since the match was built.
inline std::vector<std::string> log_lines(const Match& match) {
    return {match.log().begin(), match.log().end()};
}
