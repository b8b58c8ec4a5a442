#pragma once

#include <string>

// Reading the server's files whole (seat files, journals); the writes go through RecordStore.
class DurableFile {
  public:
    // Reads a whole file; false when it cannot.
    static bool read(const std::string& path, std::string& text);
    // The same, and on failure `reason` says why: "文件不存在", "不是普通文件", or the system's
    // text for the error (permission denied, an input/output error...).
    static bool read(const std::string& path, std::string& text, std::string& reason);
};
