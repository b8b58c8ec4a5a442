/*
 * Finds a data folder from the executable's directory, trying the path beside it before the
 * installed one.
 */
#include "app/DataFolder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

fs::path DataFolder::find(const fs::path& exe_dir, std::string_view name) {
    const fs::path beside = exe_dir / name;
    if (present(beside)) return beside;
    const fs::path installed = exe_dir / ".." / "share" / "kestrava" / name;
    // Turns /usr/bin/../share into /usr/share by text alone.
    if (present(installed)) return installed.lexically_normal();
    return beside;
}

fs::path DataFolder::executable_dir() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error && exe.has_parent_path()) return exe.parent_path();
    return fs::current_path(error);
}
