#pragma once

#include <filesystem>
#include <string_view>

// Where the program's installed data lies (no SDL: the standalone server uses it too).
class DataFolder {
  public:
    // The folder `name` of a program whose executable lies in exe_dir: `name` beside the
    // executable (a build tree, or an unpacked copy) when it exists, otherwise
    // "../share/kestrava/<name>" (an installed program) when that exists, otherwise the path
    // beside the executable, which then counts as absent.
    static std::filesystem::path find(const std::filesystem::path& exe_dir, std::string_view name);
    // The folder of the running executable (from /proc/self/exe), or the current directory.
    static std::filesystem::path executable_dir();
};
