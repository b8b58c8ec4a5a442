#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/UserSettings.h"

// Where the player's settings are kept on disk, and the reading and writing of that file:
// `settings.conf` in $XDG_CONFIG_HOME/kestrava (by default ~/.config/kestrava). A file that cannot
// be read as settings is never fatal: it is set aside beside itself and the game starts from the
// defaults. Writing is atomic, so a failed or interrupted write leaves the old file whole.
class SettingsStore {
  public:
    static constexpr const char* FILE_NAME = "settings.conf";
    // A settings file is a few hundred bytes; anything larger than this is not one.
    static constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

    // A store in `directory`; without one, nothing is read or kept.
    explicit SettingsStore(std::optional<std::filesystem::path> directory);
    // The store the environment names: $XDG_CONFIG_HOME/kestrava when that is an absolute path,
    // else $HOME/.config/kestrava, else none (nothing is kept, and nothing is said about it).
    static SettingsStore from_environment();

    bool keeps() const { return directory_.has_value(); }
    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    // The settings file's path, when settings are kept.
    std::optional<std::filesystem::path> file() const;

    // The kept settings; the defaults, silently, when none are kept or no file exists yet. A file
    // that is damaged, unreadable, too large, of another version or not a file at all gets one
    // line on `errors` and is renamed to FILE.bad; the defaults are returned.
    UserSettings load(std::ostream& errors) const;
    // Writes the settings: a temporary file in the same directory (created when missing),
    // flushed to the disk, then renamed over the old file. False, with `error` set to one line,
    // when any step fails; the old file is then as it was.
    bool save(const UserSettings& settings, std::string& error) const;

  private:
    std::optional<std::filesystem::path> directory_;
};
