#pragma once

#include <filesystem>
#include <string>

// Locates the program's data: the directory that holds the running executable.
std::string resource_path(const std::string& relative_path);

// The asset root of a game whose executable lies in exe_dir: "assets" beside the executable (a
// build tree, or an unpacked copy) when it exists, otherwise "../share/kestrava/assets" (an
// installed game) when that exists, otherwise the path beside the executable, which then counts
// as absent.
std::filesystem::path asset_root_for(const std::filesystem::path& exe_dir);
