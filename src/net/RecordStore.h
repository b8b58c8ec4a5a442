#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The server's files in its data directory (match records, seat files) and the journal that makes
// them durable. A write goes to its file at once (write(2), no sync) and, tagged with the file's
// name and offset, to one journal shared by every match; one fdatasync of the journal then makes
// every write since the previous sync durable, whichever files they went to (group commit: the
// cost of durability is per batch of moves, not per move). Starting on a directory replays its
// journals: whatever a file lacks of what they hold is written back, the files are synced, and a
// fresh journal begins. One thread writes; a batch may be synced on another.
class RecordStore {
  public:
    // Syncs one descriptor's data: 0 on success (the default is fdatasync). Tests watch it.
    using SyncFunction = std::function<int(int fd)>;

    // An open file descriptor, closed with its last owner.
    struct Descriptor {
        explicit Descriptor(int number) : fd(number) {}
        ~Descriptor();
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int fd;
    };

    // The writes since the previous batch, to be made durable by run() on any thread.
    class Batch {
      public:
        Batch() = default;
        // Syncs the journal: true when the batch's writes are on the disk.
        bool run() const;
        // True when the batch closed a full journal: retire() then removes it.
        bool retires() const { return retired_ != nullptr; }
        // Syncs every file the closed journal covered, one by one, then removes it; after run(),
        // on any thread, and without holding up later batches (until it is done the journal is
        // simply replayed again at a restart). False when a file could not be synced.
        bool retire() const;
        // True when the batch holds a write (a batch without any needs no sync).
        bool has_writes() const { return journal_ != nullptr; }

      private:
        friend class RecordStore;
        struct Retired {
            std::string journal_path;
            std::vector<std::string> files;
        };
        std::shared_ptr<const Descriptor> journal_;
        std::shared_ptr<const Retired> retired_;
        std::string directory_;
        SyncFunction sync_;
    };

    // A journal larger than this is retired: the files it covers are synced and it is removed.
    static constexpr std::uint64_t JOURNAL_LIMIT = 64ull << 20;

    // The store of `directory` (which exists); `sync` empty: fdatasync. A journal past
    // `journal_limit` bytes is retired at the next batch.
    explicit RecordStore(std::string directory, SyncFunction sync = {},
                         std::uint64_t journal_limit = JOURNAL_LIMIT);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Replays the journals left by an earlier run, syncs what they cover and opens a fresh
    // journal; a line per problem. Call once before the first write.
    std::vector<std::string> recover();
    // Appends `text` to the file `name` of the directory (created if missing) and to the
    // journal; false, with nothing changed, when either cannot be written.
    bool append(const std::string& name, std::string_view text);
    // Removes the file `name` (a match that never started), journalled so that a replay does not
    // bring it back.
    void remove(const std::string& name);
    // Writes made so far: a caller compares two counts to learn whether it wrote.
    std::uint64_t writes() const { return writes_; }
    // True when a write waits for a batch.
    bool dirty() const { return dirty_; }
    // The writes since the previous batch; the next writes go to the next one.
    Batch take();
    // The journal now being written, for tests.
    std::string journal_path() const;

    // Files kept open for appending at most; past it the least recently opened is closed.
    static constexpr std::size_t MAX_OPEN_FILES = 4096;

  private:
    // A file open for appending, with its size (the offset of the next write).
    struct OpenFile {
        std::unique_ptr<Descriptor> descriptor;
        std::uint64_t size = 0;
    };

    OpenFile* open_file(const std::string& name);
    // Closes the file if it is open.
    void forget(const std::string& name);
    bool open_journal(std::string& error);
    bool journal_write(std::string_view text);

    std::string directory_;
    SyncFunction sync_;
    std::uint64_t journal_limit_;
    std::uint64_t journal_number_ = 0;
    std::shared_ptr<const Descriptor> journal_;
    std::uint64_t journal_size_ = 0;
    // Files written under the current journal: synced before it is removed.
    std::set<std::string> covered_;
    std::unordered_map<std::string, OpenFile> open_;
    std::deque<std::string> open_order_;
    std::uint64_t writes_ = 0;
    bool dirty_ = false;
};
