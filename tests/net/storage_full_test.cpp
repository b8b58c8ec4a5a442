// A disk that refuses writes: a change a match file cannot take waits, in order with the later
// changes to that file, and is written by a later call; such a file is never settled and a closed
// journal that holds it is not retired; a journal that cannot grow refuses (counted, with the
// reason) and takes writes again once it can; and the log says so once, then in counts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/BatchRun.h"
#include "net/RecordFileWriter.h"
#include "net/RecordStore.h"
#include "net/StorageNotice.h"
#include "net/TempDirectory.h"

using net_test::TempDirectory;

namespace {
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory where a match file should be: opening it for writing fails (EISDIR) until it goes,
// as a write to a full disk fails until space comes back.
struct Blocked {
    std::filesystem::path path;
    explicit Blocked(std::filesystem::path where) : path(std::move(where)) {
        std::filesystem::create_directory(path);
    }
    void clear() const { std::filesystem::remove(path); }
};

using Change = RecordFileWriter::Change;
}  // namespace

TEST(FullDisk, AFileThatCannotBeWrittenKeepsItsChangesInOrderUntilItCan) {
    TempDirectory data("full", "writer");
    RecordFileWriter writer(data.path.string(), 8);
    const Blocked blocked(data.path / "AAAA-1.rec");
    EXPECT_FALSE(writer.apply({Change{"AAAA-1.rec", 0, "one\n"}, Change{"BBBB-1.rec", 0, "b\n"}}));
    EXPECT_NE(writer.last_error().find("AAAA-1.rec: Is a directory"), std::string::npos)
        << writer.last_error();
    EXPECT_EQ(text_of(data.path / "BBBB-1.rec"), "b\n") << "another file is not held up";
    EXPECT_TRUE(writer.waiting("AAAA-1.rec"));
    EXPECT_FALSE(writer.waiting("BBBB-1.rec"));

    // A later change to the waiting file waits behind the first, even once the file could be
    // written: it never lands before the change it follows.
    blocked.clear();
    std::filesystem::create_directory(data.path / "CCCC-1.rec");
    EXPECT_FALSE(writer.apply({Change{"CCCC-1.rec", 0, "c\n"}}));
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "one\n") << "the waiting change is tried first";
    EXPECT_FALSE(writer.waiting("AAAA-1.rec"));
    EXPECT_EQ(writer.waiting_count(), 1u);

    // Once it can be, the waiting change goes, and the file's next change after it.
    std::filesystem::remove(data.path / "CCCC-1.rec");
    EXPECT_TRUE(writer.apply({Change{"AAAA-1.rec", 4, "two\n"}}));
    EXPECT_EQ(writer.waiting_count(), 0u);
    EXPECT_EQ(text_of(data.path / "CCCC-1.rec"), "c\n");
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "one\ntwo\n");
}

TEST(FullDisk, AChangeWaitingBehindAFailureKeepsTheOrderOfItsFile) {
    TempDirectory data("full", "order");
    RecordFileWriter writer(data.path.string(), 8);
    const Blocked blocked(data.path / "AAAA-1.rec");
    EXPECT_FALSE(writer.apply({Change{"AAAA-1.rec", 0, "one\n"}}));
    EXPECT_FALSE(writer.apply({Change{"AAAA-1.rec", 4, "two\n"}}));
    blocked.clear();
    // Both go, in the order they were made, at the next call.
    EXPECT_TRUE(writer.apply({Change{"AAAA-1.rec", 8, "three\n"}}));
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "one\ntwo\nthree\n");
}

// The store: a file with a change waiting is not settled (the archive would read it short), a
// closed journal stays while any change waits, and a clean stop tries once more.
TEST(FullDisk, AFileBehindItsJournalIsNotSettledAndItsJournalStays) {
    TempDirectory data("full", "store");
    const auto file = data.path / "AAAA-1.rec";
    std::string first_journal;
    {
        RecordStore store(data.path.string(), {}, 16);
        ASSERT_TRUE(store.recover().empty());
        first_journal = store.journal_path();
        ASSERT_TRUE(store.append("AAAA-1.rec", std::string(20, 'a') + "\n"));
        const Blocked blocked(file);
        const auto full = store.take();
        ASSERT_TRUE(full->retires()) << "past its limit the journal is closed";
        ASSERT_TRUE(full->commit());
        EXPECT_FALSE(full->write_files());
        store.completed(1);
        EXPECT_TRUE(store.files_behind());
        EXPECT_FALSE(store.settled("AAAA-1.rec"));
        EXPECT_FALSE(full->retirable());
        EXPECT_FALSE(full->retire());
        EXPECT_TRUE(std::filesystem::exists(first_journal)) << "it holds what the file lacks";

        // Later writes to the file wait behind the failed one; a retry brings them all in.
        ASSERT_TRUE(store.append("AAAA-1.rec", "b\n"));
        const auto later = store.take();
        ASSERT_TRUE(later->commit());
        EXPECT_FALSE(later->write_files());
        store.completed(2);
        EXPECT_FALSE(store.settled("AAAA-1.rec"));
        blocked.clear();
        ASSERT_TRUE(store.append("AAAA-1.rec", "c\n"));  // taken by no batch: the clean stop's
        EXPECT_TRUE(store.take_retry()->write_files());
        EXPECT_FALSE(store.files_behind());
        EXPECT_TRUE(full->retire());
        EXPECT_FALSE(std::filesystem::exists(first_journal));
        EXPECT_EQ(text_of(file), std::string(20, 'a') + "\nb\n");
    }
    EXPECT_EQ(text_of(file), std::string(20, 'a') + "\nb\nc\n");
}

TEST(FullDisk, ACleanStopLeavesTheJournalForWhatItCouldNotWrite) {
    TempDirectory data("full", "stop");
    const auto file = data.path / "AAAA-1.rec";
    {
        RecordStore store(data.path.string());
        ASSERT_TRUE(store.recover().empty());
        ASSERT_TRUE(store.append("AAAA-1.rec", "one\n"));
        const Blocked blocked(file);
        const auto batch = store.take();
        EXPECT_TRUE(batch->commit());
        EXPECT_FALSE(batch->write_files());
    }
    // The stop could not write it either: the journal has it, and the next start writes it back.
    std::filesystem::remove(file);
    RecordStore store(data.path.string());
    EXPECT_TRUE(store.recover().empty());
    EXPECT_EQ(text_of(file), "one\n");
}

// A journal that cannot grow refuses the write, takes nothing of it, and takes writes again once
// it can. The process's file size limit stands in for the full disk (EFBIG instead of ENOSPC).
TEST(FullDisk, AJournalThatCannotGrowRefusesAndTakesWritesAgainLater) {
    TempDirectory data("full", "journal");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    RecordStore store(data.path.string());
    ASSERT_TRUE(store.recover().empty());
    ASSERT_TRUE(store.append("AAAA-1.rec", "one\n"));
    const auto journal_size = std::filesystem::file_size(store.journal_path());

    rlimit tight = before;
    tight.rlim_cur = journal_size + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const std::uint64_t writes = store.writes();
    EXPECT_FALSE(store.append("AAAA-1.rec", std::string(64, 'x') + "\n"));
    EXPECT_FALSE(store.append("AAAA-1.rec", std::string(64, 'y') + "\n"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(store.refusals(), 2u);
    EXPECT_EQ(store.refusal_reason(), "File too large");
    EXPECT_EQ(store.writes(), writes);
    EXPECT_EQ(std::filesystem::file_size(store.journal_path()), journal_size) << "no part of it stays";

    ASSERT_TRUE(store.append("AAAA-1.rec", "two\n"));
    ASSERT_TRUE(run(store.take()));
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "one\ntwo\n");
}

// The log's notice of refused writes, on a clock the test moves.
TEST(FullDisk, RefusalsAreSaidOnceThenCountedThenTheirEnd) {
    using namespace std::chrono_literals;
    StorageNotice notice("journal writes", "moves are refused", 10s, 2s);
    StorageNotice::Clock::time_point now{};
    auto lines = [&] { return notice.lines(now); };
    EXPECT_TRUE(lines().empty());

    notice.refused(1, "No space left on device", now);
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "storage: journal writes refused (No space left on device); moves are refused");
    // A success squeezed between refusals (into the last free bytes) does not end the run.
    for (int i = 0; i < 40; ++i) {
        now += 200ms;
        notice.refused(10, "No space left on device", now);
        if (i == 20) notice.succeeded(now);
        EXPECT_TRUE(lines().empty()) << "at " << i;
    }
    now += 2s;  // 10 s since the first
    said = lines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "storage: 400 journal writes refused in the last 10 s");
    EXPECT_TRUE(notice.failing());

    // No refusal for a while, but no success either: still failing, and nothing to count.
    now += 30s;
    EXPECT_TRUE(lines().empty());
    notice.succeeded(now);
    now += 1s;
    EXPECT_TRUE(lines().empty()) << "a success must stand for the settling time";
    now += 1s;
    said = lines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "storage: journal writes succeed again (401 refused over 8 s)");
    EXPECT_FALSE(notice.failing());
    now += 60s;
    EXPECT_TRUE(lines().empty());

    // A new run is said again.
    notice.refused(3, "Input/output error", now);
    said = lines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("(Input/output error)"), std::string::npos);
}
