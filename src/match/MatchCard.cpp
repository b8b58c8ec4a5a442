#include "match/MatchCard.h"

std::string MatchCard::to_string() const {
    // Built by appending: GCC 12 at -O3 misreads a chain of operator+ on temporaries here as
    // overlapping copies (-Wrestrict) and a Release build would print a page of warnings.
    std::string text = "[";
    if (derived) text += "衍生-";
    text += name();
    text += "]";
    return text;
}
