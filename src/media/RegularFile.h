#pragma once

#include <filesystem>

// The test made before an asset file is opened. Only a regular file (or a link to one) is read:
// opening a named pipe would wait for a writer forever, and a directory or a device is no
// picture, font or sound. Anything else fails like a damaged file, with an SDL error text.
class RegularFile {
  public:
    // Whether `path` is a regular file; when it is not, SDL's error text says so.
    static bool check(const std::filesystem::path& path);
};
