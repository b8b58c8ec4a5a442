/*
 * Converts the settings to text and back. to_text() writes the version and then the keys; parse()
 * walks the lines, skips blanks and comments, demands the version first and hands every later pair
 * to apply(), which knows the accepted keys. One bad line rejects the whole text, so no half-read
 * settings reach the caller. A key newly written by to_text() must also be added to apply(), or
 * parse() refuses the program's own file.
 */
#include "app/UserSettings.h"

#include <charconv>
#include <cstdio>
#include <set>

namespace {
// The '\r' lets a file with Windows line ends be read, as lines are split at '\n' alone.
constexpr std::string_view SPACES = " \t\r";

// Returns a view into the given text, valid only as long as that text. For " on \r" the first kept
// index is 1 and the last 2, giving the two bytes "on"; text of spaces alone gives an empty view.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(SPACES);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(SPACES);
    return text.substr(first, last - first + 1);
}

// A piece of a file's line as an error line can show it: at most 32 bytes, and every byte that is
// not printable ASCII (a control character, a piece of binary) shown as '?'.
std::string shown(std::string_view text) {
    std::string out(text.substr(0, 32));
    for (char& c : out) {
        if (c < ' ' || c > '~') c = '?';
    }
    return out;
}

std::string volume_text(double volume) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", volume);
    return text;
}

std::optional<bool> parse_switch(std::string_view text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<double> parse_volume(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "0.5x" is refused. The range test is negated so that NaN,
    // which from_chars() accepts and which fails every comparison, is refused too.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}

std::optional<int> parse_window_side(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1200px" stops before its end and a number too large for int sets `error`; both are refused,
    // as are 199 and 16385.
    if (error != std::errc() || end != text.data() + text.size() || value < UserSettings::MIN_WINDOW_SIDE ||
        value > UserSettings::MAX_WINDOW_SIDE)
        return std::nullopt;
    return value;
}

// Applies one `key = value` line; false when the key is unknown or the value is not one it takes.
bool apply(UserSettings& settings, std::string_view key, std::string_view value) {
    if (key == "music") {
        const auto on = parse_switch(value);
        // Here and below, a field is assigned only when its value was accepted, so a refused line
        // leaves `settings` as it was.
        if (on) settings.music_on = *on;
        return on.has_value();
    }
    if (key == "music_volume" || key == "effect_volume") {
        const auto volume = parse_volume(value);
        // The conditional picks the field itself, not a copy, so the assignment lands in
        // `settings`.
        if (volume) (key == "music_volume" ? settings.music_volume : settings.effect_volume) = *volume;
        return volume.has_value();
    }
    if (key == "difficulty") {
        const auto level = parse_difficulty(value);
        if (level) settings.difficulty = *level;
        return level.has_value();
    }
    if (key == "window_width" || key == "window_height") {
        const auto side = parse_window_side(value);
        if (side) (key == "window_width" ? settings.window_width : settings.window_height) = *side;
        return side.has_value();
    }
    if (key == "fullscreen") {
        const auto on = parse_switch(value);
        if (on) settings.fullscreen = *on;
        return on.has_value();
    }
    if (key == "last_server") {
        // An empty value is accepted: to_text() writes the key even when no server was typed.
        if (UserSettings::valid_address(value)) settings.last_server = std::string(value);
        return UserSettings::valid_address(value);
    }
    // A second version line ends here as well, since parse() handles only the first one itself.
    return false;
}
}  // namespace

bool UserSettings::valid_address(std::string_view text) {
    if (text.size() > MAX_ADDRESS_BYTES) return false;
    for (char c : text) {
        // Bytes beyond ASCII fail one of the two tests whether char is signed or not. Refusing
        // line breaks also keeps an address from spilling into a second line of the file.
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

std::string UserSettings::to_text() const {
    std::string text = "# KESTRAVA settings: key = value, one a line (see the kestrava(6) manual page)\n";
    text += "version = " + std::to_string(FORMAT_VERSION) + "\n";
    text += std::string("music = ") + (music_on ? "on" : "off") + "\n";
    text += "music_volume = " + volume_text(music_volume) + "\n";
    text += "effect_volume = " + volume_text(effect_volume) + "\n";
    text += std::string("difficulty = ") + difficulty_name(difficulty) + "\n";
    // Written as a pair or not at all, because parse() rejects a width without a height.
    if (window_width && window_height) {
        text += "window_width = " + std::to_string(*window_width) + "\n";
        text += "window_height = " + std::to_string(*window_height) + "\n";
    }
    text += std::string("fullscreen = ") + (fullscreen ? "on" : "off") + "\n";
    text += "last_server = " + last_server + "\n";
    return text;
}

std::optional<UserSettings> UserSettings::parse(std::string_view text, std::string& error) {
    UserSettings settings;
    std::set<std::string, std::less<>> seen;
    bool versioned = false;
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On a last line without '\n', `end` is npos: substr() then takes all that remains, and
        // the next statement empties `text`, which ends the loop.
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines count too, so the number in a message matches what an editor
        // shows.
        ++line_number;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "第 " + std::to_string(line_number) + " 行";
        // Only the first '=' separates, so "last_server = a=b" gives the value "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "不是“键 = 值”";
            return std::nullopt;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (!versioned) {
            if (key != "version") {
                error = where + "之前没有版本行";
                return std::nullopt;
            }
            // Compared as text, not as a number: "1" matches, "01" does not.
            if (value != std::to_string(FORMAT_VERSION)) {
                error = "版本 " + shown(value) + " 不是 " + std::to_string(FORMAT_VERSION);
                return std::nullopt;
            }
            versioned = true;
            continue;
        }
        // A repeated key is an error even when both values agree; neither line silently wins.
        if (!seen.insert(std::string(key)).second) {
            error = where + "重复了 " + shown(key);
            return std::nullopt;
        }
        if (!apply(settings, key, value)) {
            error = where + "：" + shown(key) + " 不能是“" + shown(value) + "”";
            return std::nullopt;
        }
    }
    // Reached without a version when the text is empty or holds only blank lines and comments.
    if (!versioned) {
        error = "没有版本行";
        return std::nullopt;
    }
    // A size is kept whole or not at all.
    if (settings.window_width.has_value() != settings.window_height.has_value()) {
        error = "window_width 与 window_height 须同时给出";
        return std::nullopt;
    }
    return settings;
}
