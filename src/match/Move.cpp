/*
 * Turns a move into its short text and back. The seat is left out of the text, so the caller of
 * parse supplies it, and `move` is written only when parse returns true.
 */
#include "match/Move.h"

#include <charconv>

std::string Move::to_string() const {
    switch (type) {
        case Type::ToggleMulligan:
            return "toggle " + std::to_string(slot);
        case Type::ConfirmMulligan:
            return "confirm";
        case Type::Play:
            return "play " + std::to_string(slot);
        case Type::EndTurn:
            return "end";
        case Type::Forfeit:
            return "forfeit";
    }
    // Reached only if `type` holds a value outside the enumerators.
    return "end";
}

bool Move::parse(const std::string& text, int seat, Move& move) {
    if (text == "confirm") {
        move = confirm(seat);
        return true;
    }
    if (text == "end") {
        move = end_turn(seat);
        return true;
    }
    if (text == "forfeit") {
        move = forfeit(seat);
        return true;
    }
    auto with_slot = [&](const std::string& word, Type type) {
        const std::string prefix = word + " ";
        // The text must be longer than the prefix, so that `first` points at a real character:
        // "play " is refused.
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
        const char* first = text.data() + prefix.size();
        const char* last = text.data() + text.size();
        // Decimal digits only: from_chars would take "-0" for slot 0.
        if (*first < '0' || *first > '9') return false;
        int value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        // The whole rest must be one number from 0 to 99: "play 3x" and "play 100" are refused,
        // "play 07" is slot 7.
        if (error != std::errc() || end != last || value < 0 || value > 99) return false;
        move = Move{type, seat, value};
        return true;
    };
    return with_slot("toggle", Type::ToggleMulligan) || with_slot("play", Type::Play);
}
