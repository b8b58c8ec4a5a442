#include "match/MatchCard.h"

std::string MatchCard::to_string() const {
    return "[" + std::string(derived ? "衍生-" : "") + name() + "]";
}
