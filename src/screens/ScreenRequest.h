#pragma once

#include "ai/Difficulty.h"

// How a match from the start screen is played: two people at one table, a person against the
// computer, or two machines over the network.
struct MatchChoice {
    enum class Mode { HotSeat, Computer, Network };
    Mode mode = Mode::HotSeat;
    Difficulty level = Difficulty::Normal;
    bool computer_first = false;
    constexpr bool operator==(const MatchChoice&) const = default;
};

// What a screen asks of the program around it, beyond showing or hiding screens: these are
// queued with the screen changes and carried out between frames by the shell.
struct ScreenRequest {
    enum class Kind {
        StartMatch,  // a new match as `choice` says, the start screen closed
        Again,       // a new deal in the same mode and settings
        BackToMenu,  // the match left, the start screen shown
        Quit,        // the program ends
    };
    Kind kind = Kind::Quit;
    MatchChoice choice;
};
