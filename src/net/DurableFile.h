#pragma once

#include <string>

// Writes that survive a crash or a kill: each call returns only once the data (and, for a new
// file, its directory entry) is on the disk, or false when it could not be.
class DurableFile {
  public:
    // Appends `text` to `path` (created if missing) and syncs it.
    static bool append(const std::string& path, const std::string& text);
    // Replaces `path` whole: a temporary file written and synced, then renamed over it.
    static bool replace(const std::string& path, const std::string& text);
    // Reads a whole small file; false when it cannot.
    static bool read(const std::string& path, std::string& text);
};
