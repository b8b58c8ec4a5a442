#pragma once

#include <string>

// Locates the program's data: the directory that holds the running executable.
std::string resource_path(const std::string& relative_path);
