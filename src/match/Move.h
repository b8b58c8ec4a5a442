#pragma once

#include <string>

// One move a seat can make, as data: toggle a card's mulligan selection, confirm the mulligan,
// play the card in a hand slot, or end the turn. `slot` is used by the first and the third. A
// forfeit is not a seat's choice: the network server applies it when a seat stayed away past the
// grace period, and the seat loses; it is never among the legal moves.
struct Move {
    enum class Type : unsigned char { ToggleMulligan, ConfirmMulligan, Play, EndTurn, Forfeit };

    Type type = Type::EndTurn;
    int seat = 0;
    int slot = 0;

    static Move toggle(int seat, int slot) { return Move{Type::ToggleMulligan, seat, slot}; }
    static Move confirm(int seat) { return Move{Type::ConfirmMulligan, seat, 0}; }
    static Move play(int seat, int slot) { return Move{Type::Play, seat, slot}; }
    static Move end_turn(int seat) { return Move{Type::EndTurn, seat, 0}; }
    static Move forfeit(int seat) { return Move{Type::Forfeit, seat, 0}; }

    // "toggle 2", "confirm", "play 0", "end", "forfeit" (the seat is not part of the text).
    std::string to_string() const;
    // The move of `seat` written as by to_string, or false.
    static bool parse(const std::string& text, int seat, Move& move);

    bool operator==(const Move&) const = default;
};
