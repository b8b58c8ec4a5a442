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

#include "net/MatchStore.h"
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
// as untrusted. A full disk is no reason to stop: a write the journal cannot take is refused (and
// counted), and a change a file cannot take waits in the writer and is tried again, the journal
// that holds it kept until it is in. One thread writes; batches run one after another, on any
// thread. It is the MatchStore of a single server: it owns every match it holds.
class RecordStore : public MatchStore {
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
    class Batch : public MatchStore::Batch {
      public:
        Batch() = default;
        // Syncs the journal: true when the batch's writes are on the disk (in the journal). On
        // failure `why`, when given, says what the sync said.
        bool commit(std::string* why = nullptr) const override;
        // Then writes the batch's changes to their files (no sync: the journal has them), after
        // whatever earlier batches could not write; false when a change still waits for a later
        // batch (or a retry). Batches do both in the order they were taken, one at a time.
        bool write_files() const override;
        // True when the batch closed a journal (a full one, or one a failed write left unusable):
        // retire() then removes it, once no change it holds waits to be written.
        bool retires() const override { return !retired_.empty(); }
        // Syncs every file the closed journals covered, one by one, then removes them; after
        // commit() and write_files(), on any thread, and without holding up later batches (until
        // it is done a journal is simply replayed again at a restart). False when a file could
        // not be synced. False, too, while the writer still holds a change it could not write
        // (retirable()).
        bool retire() const override;
        // True when no change waits to be written to its file: only then can a journal go.
        bool retirable() const override;
        // True when the batch holds a write (a batch without any needs no sync).
        bool has_writes() const override { return !journals_.empty(); }

      private:
        friend class RecordStore;
        struct Retired {
            std::string journal_path;
            std::vector<std::string> files;
        };
        // The journals to sync, oldest first: a closed one's last writes before the new one's.
        std::vector<std::shared_ptr<const Descriptor>> journals_;
        std::vector<std::shared_ptr<const Retired>> retired_;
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
    ~RecordStore() override;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Replays the journals left by an earlier run, syncs what they cover and opens a fresh
    // journal; a line per problem (each naming its journal or file and why). Call once before
    // the first write.
    std::vector<std::string> recover() override;
    // After recover(): why the file `name` as it is on the disk may lack writes an earlier run
    // acknowledged (its write-back failed, or it is missing or shorter than a write the journal
    // holds, or a journal could not be read whole), as a line naming the file or journal; empty
    // when it holds all of them.
    std::string untrusted(const std::string& name) const override;
    // The files recover() could not bring up to date, with why; they need not exist.
    std::map<std::string, std::string> untrusted_files() const override { return untrusted_; }
    // Every match with a file in the directory ("CODE.seats", "CODE-N.rec"), sorted.
    std::vector<std::string> codes_to_restore() override;
    // The files of match `code` that are on the disk: its seats file, and its records from
    // game 1 up to the last one there.
    std::vector<std::string> names_of(const std::string& code) override;
    // Reads the file `name` of the directory whole (DurableFile::read).
    bool read(const std::string& name, std::string& text, std::string& reason) override;
    // The match a file of the directory belongs to: "CODE.seats" and "CODE-N.rec" name CODE;
    // empty for any other file.
    static std::string code_of_file(const std::string& name);
    // Appends `text` to the file `name` of the directory (created if missing): to the journal
    // now, to the file when the batch that takes it runs. False, with nothing changed, when the
    // journal cannot be written or the file's size cannot be learnt.
    bool append(const std::string& name, std::string_view text) override;
    // Removes the file `name` (a match that never started) when the batch that takes it runs,
    // journalled so that a replay does not bring it back.
    void remove(const std::string& name) override;
    // Batches up to `number` (counted from 1 in the order taken) have run: their files are
    // written. The caller says so, so that the sizes of files no batch still writes may be
    // forgotten.
    void completed(std::uint64_t number) override;
    // True when every write made to `name` is in its file (no batch that is still to run
    // holds one): only then may the file be read back.
    bool settled(const std::string& name) const override;
    // Writes made so far: a caller compares two counts to learn whether it wrote.
    std::uint64_t writes() const override { return writes_; }
    // True when a write waits for a batch.
    bool dirty() const override { return dirty_; }
    // The writes since the previous batch (a RecordStore::Batch); the next writes go to the next one.
    std::shared_ptr<const MatchStore::Batch> take() override;
    // A batch that only tries again the changes earlier batches could not write to their files
    // (run where batches run, in their order).
    std::shared_ptr<const MatchStore::Batch> take_retry() override;
    // True when changes wait to be written to their files, and why the latest could not be.
    bool files_behind() const override { return writer_->waiting_count() > 0; }
    std::string files_error() const override { return writer_->last_error(); }
    // Writes the journal refused so far (a full disk), and why the latest was refused.
    std::uint64_t refusals() const override { return refusals_; }
    std::string refusal_reason() const override { return refusal_reason_; }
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
    // Closes the current journal (full, or unusable after a failed write): the next batch syncs
    // it before the new one and retires it.
    void close_journal();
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
    // A failed write could not be taken back: the journal takes no more, and the next write
    // opens a fresh one.
    bool journal_broken_ = false;
    // Closed journals whose last writes the next batch syncs, and retires.
    std::vector<std::shared_ptr<const Descriptor>> closed_;
    std::vector<std::shared_ptr<const Batch::Retired>> retiring_;
    std::uint64_t refusals_ = 0;
    std::string refusal_reason_;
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
