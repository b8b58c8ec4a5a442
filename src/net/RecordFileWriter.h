#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Writes the record store's changes to the match files of its directory, after the journal that
// holds them is synced: each write at its offset (the file created when missing), each removal,
// in the order they were made. It keeps the files it writes open, up to a bound. Batches call it
// one after another, on whichever thread runs them.
class RecordFileWriter {
  public:
    // One write (or removal) of a file of the directory.
    struct Change {
        std::string name;
        std::uint64_t offset = 0;
        std::string text;
        bool remove = false;
    };

    RecordFileWriter(std::string directory, std::size_t max_open_files);
    ~RecordFileWriter();
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    // Makes every change, in order: false when a file could not be opened or written (the
    // journal still holds the change, so a restart writes it back).
    bool apply(const std::vector<Change>& changes);
    // Writes all of `text` at `offset` of `fd`, through short writes and interruptions.
    static bool write_at(int fd, std::string_view text, std::uint64_t offset);

  private:
    // The descriptor of `name`, opened (and created) for writing if it is not open; -1 on failure.
    int open_file(const std::string& name);
    void close_file(const std::string& name);

    std::string directory_;
    std::size_t max_open_files_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> open_;
    std::deque<std::string> open_order_;
};
