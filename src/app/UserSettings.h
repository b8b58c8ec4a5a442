#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/Difficulty.h"

// What a player changed and expects to find again at the next start: the music (on or off and
// its volume), the effects' volume, the computer's level, the window's size and fullscreen, and
// the server address last typed. A default-constructed value is what the game starts with when
// nothing is kept. Its text form is the settings file: a version line, then `key = value` lines
// (docs/SETTINGS.md describes it).
struct UserSettings {
    // The version the text form is written in; a file of another version is not read.
    static constexpr int FORMAT_VERSION = 1;
    // Limits a file is checked against: a value outside them marks the file as damaged.
    static constexpr int MIN_WINDOW_SIDE = 200;
    static constexpr int MAX_WINDOW_SIDE = 16384;
    static constexpr std::size_t MAX_ADDRESS_BYTES = 255;

    bool music_on = true;
    double music_volume = 0.6;   // 0 to 1
    double effect_volume = 0.9;  // 0 to 1
    Difficulty difficulty = Difficulty::Normal;
    // The window's size when it is not fullscreen; nothing until the player resized it, and the
    // window then opens at the size that fits the display.
    std::optional<int> window_width;
    std::optional<int> window_height;
    bool fullscreen = false;
    std::string last_server;  // "host" or "host:port"; empty when none was typed

    bool operator==(const UserSettings&) const = default;

    // Whether `text` can be kept as last_server: printable ASCII without spaces, at most
    // MAX_ADDRESS_BYTES (empty included).
    static bool valid_address(std::string_view text);

    // The text form, every key on a line of its own; read back by parse() to an equal value.
    std::string to_text() const;
    // Reads a text form. Nothing, with `error` set to one line saying what was wrong, when the
    // text is not a settings file of this version or holds a value out of its range; keys that
    // are missing keep their defaults.
    static std::optional<UserSettings> parse(std::string_view text, std::string& error);
};
