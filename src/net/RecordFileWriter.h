#pragma once

#include <atomic>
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
// in the order they were made. A change that cannot be made (a full disk) waits, with every later
// change to the same file, and is tried again first at the next call: the journal holds it, so
// nothing is lost meanwhile, and a file with a change waiting is never read back. It keeps the
// files it writes open, up to a bound. Batches call it one after another, on whichever thread
// runs them; waiting() may be asked from any thread.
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

    // Makes the changes still waiting from earlier calls, then `changes`, in order: true when
    // every one is in its file, false when some wait for the next call (last_error() says why).
    bool apply(const std::vector<Change>& changes);
    // True when a change to `name` waits to be made.
    bool waiting(const std::string& name) const;
    // Changes waiting, in all files.
    std::size_t waiting_count() const { return waiting_count_.load(); }
    // Why the latest change that failed could not be made ("NAME: No space left on device").
    std::string last_error() const;
    // Writes all of `text` at `offset` of `fd`, through short writes and interruptions.
    static bool write_at(int fd, std::string_view text, std::uint64_t offset);

  private:
    // The descriptor of `name`, opened (and created) for writing if it is not open; -1 on failure.
    int open_file(const std::string& name);
    void close_file(const std::string& name);
    // Makes one change now; false (and last_error_ set) when it cannot.
    bool make(const Change& change);

    std::string directory_;
    std::size_t max_open_files_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> open_;
    std::deque<std::string> open_order_;
    // Changes that could not be made yet, in order (under mutex_).
    std::vector<Change> waiting_;
    // The names of the waiting changes with their counts, and why the latest failed, readable
    // beside a call in progress.
    mutable std::mutex waiting_mutex_;
    std::unordered_map<std::string, std::size_t> waiting_names_;
    std::atomic<std::size_t> waiting_count_{0};
    std::string last_error_;
};
