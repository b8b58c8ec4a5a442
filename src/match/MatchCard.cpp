#include "match/MatchCard.h"

std::string MatchCard::to_string() const {
    // Built by appending: GCC 12's -Wrestrict misreads the chain of operator+ at -O3.
    std::string text = "[";
    if (derived) text += "衍生-";
    text += name();
    text += ']';
    return text;
}
