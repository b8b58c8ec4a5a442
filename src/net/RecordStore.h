#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/RecordFileWriter.h"

// The server's files in its data directory (match records, seat files) and the journal that makes
// them durable. A write goes at once, tagged with its file's name and offset, to one journal
// shared by every match (write(2), no sync); the batch that takes it syncs the journal, which
// makes every write since the previous batch durable whichever files they go to (group commit:
// the cost of durability is per batch of moves, not per move), and then writes them to their
// files (no sync). So the thread that writes never opens, creates or writes a match's file
// itself. Every entry of a journal carries checksums, so that damage is told from the end of a
// write a crash cut short. Starting on a directory replays its journals: whatever a file lacks
// of what they hold is written back, the files are synced, and a fresh journal begins. A journal
// goes only once all it holds is in the files: one that cannot be read, or whose write-back
// fails, stays (with every later one) for the next start, and the files it may concern are named
// as untrusted. One thread writes; batches run one after another, on any thread.
class RecordStore {
  public:
    // One entry of a journal: a write of `length` bytes at `offset` of the file `name` (kind
    // 'w'), or its removal ('r'); its body spans [body, end) of the journal's text.
    struct JournalEntry {
        char kind = 'w';
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::size_t body = 0;
        std::size_t end = 0;
    };
    // What a journal holds at a place: a whole entry, the end of a last write cut short (never
    // synced, so never acknowledged), or damage with whole entries after it.
    enum class EntryState { Whole, Torn, Damaged };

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
        // Syncs the journal: true when the batch's writes are on the disk (in the journal).
        bool sync_journal() const;
        // Then writes the batch's changes to their files (no sync: the journal has them); false
        // when one could not be written. Batches do both in the order they were taken, one at
        // a time.
        bool write_files() const;
        // Both.
        bool run() const { return sync_journal() && write_files(); }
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
        std::shared_ptr<const std::vector<RecordFileWriter::Change>> changes_;
        std::shared_ptr<RecordFileWriter> writer_;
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
    // journal; a line per problem (each naming its journal or file and why). Call once before
    // the first write.
    std::vector<std::string> recover();
    // After recover(): why the file `name` as it is on the disk may lack writes an earlier run
    // acknowledged (its write-back failed, or it is missing or shorter than a write the journal
    // holds, or a journal could not be read whole), as a line naming the file or journal; empty
    // when it holds all of them.
    std::string untrusted(const std::string& name) const;
    // The files recover() could not bring up to date, with why; they need not exist.
    const std::map<std::string, std::string>& untrusted_files() const { return untrusted_; }
    // Appends `text` to the file `name` of the directory (created if missing): to the journal
    // now, to the file when the batch that takes it runs. False, with nothing changed, when the
    // journal cannot be written or the file's size cannot be learnt.
    bool append(const std::string& name, std::string_view text);
    // Removes the file `name` (a match that never started) when the batch that takes it runs,
    // journalled so that a replay does not bring it back.
    void remove(const std::string& name);
    // Batches up to `number` (counted from 1 in the order taken) have run: their files are
    // written. The caller says so, so that the sizes of files no batch still writes may be
    // forgotten.
    void completed(std::uint64_t number);
    // True when every write made to `name` is in its file (no batch that is still to run
    // holds one): only then may the file be read back.
    bool settled(const std::string& name) const;
    // Writes made so far: a caller compares two counts to learn whether it wrote.
    std::uint64_t writes() const { return writes_; }
    // True when a write waits for a batch.
    bool dirty() const { return dirty_; }
    // The writes since the previous batch; the next writes go to the next one.
    Batch take();
    // The journal now being written, for tests.
    std::string journal_path() const;

    // Files kept open for writing at most, and file sizes remembered; past it the least
    // recently opened is closed (or its size forgotten, once no batch still to run writes it).
    static constexpr std::size_t MAX_OPEN_FILES = 4096;

  private:
    // A file's size (the offset of its next write) and the batch that holds its latest write.
    struct KnownFile {
        std::uint64_t size = 0;
        std::uint64_t batch = 0;
    };

    // The file's entry, its size learnt from the disk when it is not known yet; null when that fails.
    KnownFile* known_file(const std::string& name);
    static EntryState read_entry(std::string_view text, std::size_t at, bool checked, JournalEntry& entry);
    // Writes what `file` lacks of one entry; false, with `problem` saying why, when it cannot.
    bool write_back(const std::string& file, const JournalEntry& entry, std::string_view body,
                    std::string& problem) const;
    bool open_journal(std::string& error);
    bool journal_write(std::string_view text);

    std::string directory_;
    SyncFunction sync_;
    std::uint64_t journal_limit_;
    std::uint64_t journal_number_ = 0;
    bool recovered_ = false;
    // The first journal recover() could not read whole, and the files it left behind.
    std::string unread_;
    std::map<std::string, std::string> untrusted_;
    std::shared_ptr<const Descriptor> journal_;
    std::uint64_t journal_size_ = 0;
    // A failed write could not be taken back: the journal takes no more.
    bool journal_broken_ = false;
    // Files written under the current journal: synced before it is removed.
    std::unordered_set<std::string> covered_;
    std::unordered_map<std::string, KnownFile> known_;
    std::deque<std::string> known_order_;
    // The changes for the next batch, and who writes them to the files.
    std::vector<RecordFileWriter::Change> changes_;
    std::shared_ptr<RecordFileWriter> writer_;
    // Batches taken, and the latest one known to have run.
    std::uint64_t taken_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t writes_ = 0;
    bool dirty_ = false;
};
