#pragma once

// A fresh directory under the system's temporary directory, emptied at the start and removed at
// the end. Its name carries the test file's own prefix, the case's name and the process id, so
// two test files (or two runs at once) never share one.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace net_test {
class TempDirectory {
  public:
    // The directory "kestrava-<prefix>-<name>-<pid>" in the temporary directory, made empty.
    TempDirectory(const std::string& prefix, const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("kestrava-" + prefix + "-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDirectory() { std::filesystem::remove_all(path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path path;
};
}  // namespace net_test
