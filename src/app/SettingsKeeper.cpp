/*
 * Holds the live settings and delays saving them: each real change restarts a 500 ms wait, after
 * which write_when_rested() saves, and the destructor saves what is left.
 */
#include "app/SettingsKeeper.h"

SettingsKeeper::SettingsKeeper(SettingsStore store, UserSettings start, std::ostream& errors)
    : store_(std::move(store)), current_(std::move(start)), errors_(errors) {}

SettingsKeeper::~SettingsKeeper() {
    write_now();
}

void SettingsKeeper::change(const std::function<void(UserSettings&)>& edit) {
    // Editing a copy lets an edit that changes nothing leave the wait and the file alone.
    UserSettings edited = current_;
    edit(edited);
    if (edited == current_) return;
    current_ = std::move(edited);
    pending_ = true;
    changed_at_ = std::chrono::steady_clock::now();
}

void SettingsKeeper::write_when_rested() {
    if (pending_ && std::chrono::steady_clock::now() - changed_at_ >= REST) write_now();
}

void SettingsKeeper::write_now() {
    if (!pending_) return;
    // Cleared before the save, so a failed write is not tried again until the next change.
    pending_ = false;
    std::string error;
    if (store_.save(current_, error) || failure_reported_) return;
    // Said once: a disk that refuses one write usually refuses the next as well.
    failure_reported_ = true;
    errors_ << "KESTRAVA: " << error << "\n";
    errors_.flush();
}
