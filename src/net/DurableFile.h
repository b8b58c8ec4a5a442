#pragma once

#include <string>

// Reading the server's small files whole (seat files); the writes go through RecordStore.
class DurableFile {
  public:
    // Reads a whole small file; false when it cannot.
    static bool read(const std::string& path, std::string& text);
};
