#pragma once

#include <string>

// What a ClientLink hands to its caller: the connection opened, a whole text message arrived,
// or the connection is over (with the reason, in English, for the log).
struct LinkEvent {
    enum class Kind : unsigned char { Opened, Message, Closed };
    Kind kind = Kind::Message;
    // Message: the text; Closed: why.
    std::string text;
};
