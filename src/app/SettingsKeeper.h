#pragma once

#include <chrono>
#include <functional>
#include <ostream>

#include "app/SettingsStore.h"
#include "app/UserSettings.h"

// The player's settings while the game runs, and their way back to the disk. Whatever changes a
// setting (the music keys, the window, the start screen) edits it here; the file is written once
// the changes have rested a moment, so a window dragged to a new size is written once, not at
// every step, and whatever is still unwritten is written at the end.
class SettingsKeeper {
  public:
    // How long the settings stay unchanged before they are written.
    static constexpr std::chrono::milliseconds REST{500};

    // Starts from `start` (what `store` loaded); a failed write is reported once on `errors`.
    SettingsKeeper(SettingsStore store, UserSettings start, std::ostream& errors);
    ~SettingsKeeper();
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;

    const UserSettings& current() const { return current_; }
    // Applies `edit` to the settings; when it changed anything, they are written after REST.
    void change(const std::function<void(UserSettings&)>& edit);
    // Whether a change waits to be written.
    bool pending() const { return pending_; }
    // Writes a pending change that has rested REST; call it from the frame loop.
    void write_when_rested();
    // Writes a pending change now (at the end, or before the program hands over to another).
    void write_now();

  private:
    SettingsStore store_;
    UserSettings current_;
    std::ostream& errors_;
    bool pending_ = false;
    bool failure_reported_ = false;
    std::chrono::steady_clock::time_point changed_at_;
};
