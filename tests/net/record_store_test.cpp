// Group commit: a move's update is held until a sync of the journal covers the move, its record
// is written by the batch after that sync, a failed sync releases nothing, a restart writes back from the
// journal whatever a file lost, and a full journal is retired once the files it covers are synced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "match/MatchRecord.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/RecordStore.h"
#include "net/TempDirectory.h"

using namespace net_test;

namespace {
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has_type(const std::vector<Outgoing>& out, ConnectionId to, const char* type) {
    const std::string wanted = std::string("\"type\":\"") + type + "\"";
    return std::any_of(out.begin(), out.end(), [&](const Outgoing& message) {
        return message.to == to && message.text.find(wanted) != std::string::npos;
    });
}
}  // namespace

TEST(GroupCommit, AnUpdateWaitsForTheSyncThatCoversItsMove) {
    TempDirectory data("store", "held");
    int syncs = 0;
    bool fail = false;
    std::string journal_when_synced;
    LobbyOptions lobby_options = options(41, data.path.string());
    lobby_options.sync = [&](int fd) {
        ++syncs;
        journal_when_synced = text_of("/proc/self/fd/" + std::to_string(fd));
        return fail ? -1 : 0;
    };
    Lobby lobby(lobby_options);
    ASSERT_TRUE(lobby.restore().empty());
    const auto now = Clock::time_point{} + std::chrono::hours(1);
    auto sync = [&] {
        std::uint64_t number = 0;
        const auto batch = lobby.take_sync_batch(number);
        const bool ran = run(batch) && batch->retire();
        std::vector<Outgoing> released = lobby.synced(number, ran);
        if (ran) lobby.files_written(number);
        return released;
    };

    // Creating writes the record and the seats file: the welcome waits for the sync.
    EXPECT_TRUE(lobby.receive(1, Protocol::encode(CreateRequest{}), now).empty());
    ASSERT_TRUE(lobby.sync_pending());
    std::vector<Outgoing> released = sync();
    ASSERT_TRUE(has_type(released, 1, "welcome"));
    std::string problem;
    const auto welcome = std::get<WelcomeMessage>(*Protocol::decode_server(released[0].text, problem));
    EXPECT_TRUE(lobby.receive(2, Protocol::encode(JoinRequest{welcome.code}), now).empty());
    released = sync();
    EXPECT_TRUE(has_type(released, 2, "snapshot"));
    EXPECT_TRUE(has_type(released, 1, "snapshot"));
    EXPECT_FALSE(lobby.sync_pending());

    const MatchHost& host = *lobby.find(welcome.code);
    const int mover = host.match().current_seat();
    const ConnectionId mover_id = mover == 0 ? 1 : 2;
    const Move move = host.match().legal_moves(mover).front();
    const std::string record = (data.path / (welcome.code + "-1.rec")).string();
    Move recorded = move;
    recorded.seat = mover;
    // The move's line as the record holds it (before its checksum).
    std::string line = MatchRecord::line(recorded);
    line.back() = ' ';
    line += '~';

    // The move goes to the journal at once and to its record when the batch runs; nobody hears
    // of it yet.
    const int syncs_before = syncs;
    EXPECT_TRUE(lobby.receive(mover_id, Protocol::encode(MoveRequest{7, move}), now).empty());
    EXPECT_EQ(text_of(record).find(line), std::string::npos);
    EXPECT_EQ(syncs, syncs_before);
    // A refused move changes nothing, but it waits behind the mover's held update.
    EXPECT_TRUE(lobby.receive(mover_id, Protocol::encode(MoveRequest{9, Move::forfeit(0)}), now).empty());
    // A message from an unseated connection goes out at once.
    EXPECT_TRUE(has_type(lobby.receive(3, R"({"type":"again"})", now), 3, "error"));

    released = sync();
    EXPECT_EQ(syncs, syncs_before + 1);
    EXPECT_NE(journal_when_synced.find(line), std::string::npos) << "the sync covers the move";
    EXPECT_NE(text_of(record).find(line), std::string::npos) << "the batch wrote the record";
    ASSERT_FALSE(released.empty());
    // In order: the mover's update before its refusal.
    std::vector<std::string> to_mover;
    for (const Outgoing& message : released) {
        if (message.to == mover_id) to_mover.push_back(message.text);
    }
    ASSERT_EQ(to_mover.size(), 2u);
    EXPECT_NE(to_mover[0].find("\"update\""), std::string::npos);
    EXPECT_NE(to_mover[1].find("\"refused\""), std::string::npos);

    // A sync that fails releases nothing: the update is never sent.
    const Move next = host.match().legal_moves(host.match().current_seat()).front();
    const ConnectionId next_id = host.match().current_seat() == 0 ? 1 : 2;
    EXPECT_TRUE(lobby.receive(next_id, Protocol::encode(MoveRequest{8, next}), now).empty());
    fail = true;
    EXPECT_TRUE(sync().empty());
    EXPECT_FALSE(lobby.take_log().empty());
}

TEST(GroupCommit, ARestartWritesBackWhatAFileLost) {
    TempDirectory data("store", "replay");
    {
        RecordStore store(data.path.string());
        ASSERT_TRUE(store.recover().empty());
        ASSERT_TRUE(store.append("AAAA-1.rec", "kestrava-record 2\nseed 1\n"));
        ASSERT_TRUE(store.append("AAAA-1.rec", "0 play 3\n"));
        ASSERT_TRUE(store.append("BBBB.seats", "kestrava-seats 1\n"));
        store.remove("BBBB.seats");
        ASSERT_TRUE(store.append("CCCC-1.rec", "1 pass\n"));
        ASSERT_TRUE(store.append("EEEE-1.rec", "0 confirm\n"));
        ASSERT_TRUE(run(store.take()));
    }
    // As after a power cut: the journal reached the disk, the files did not (or not whole); and a
    // last entry cut short, never synced.
    std::filesystem::resize_file(data.path / "AAAA-1.rec", 5);
    std::filesystem::remove(data.path / "CCCC-1.rec");
    // Grown to its length, but with zeros where the move should be.
    std::ofstream(data.path / "EEEE-1.rec", std::ios::binary | std::ios::trunc) << std::string(10, '\0');
    {
        std::ofstream journal(data.path / "journal-1.log", std::ios::app | std::ios::binary);
        journal << "w DDDD-1.rec 0 40\nonly part";
    }
    RecordStore store(data.path.string());
    EXPECT_TRUE(store.recover().empty());
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "kestrava-record 2\nseed 1\n0 play 3\n");
    EXPECT_EQ(text_of(data.path / "CCCC-1.rec"), "1 pass\n");
    EXPECT_EQ(text_of(data.path / "EEEE-1.rec"), "0 confirm\n")
        << "a file long enough but wrong is rewritten";
    EXPECT_FALSE(std::filesystem::exists(data.path / "BBBB.seats")) << "a removed file stays removed";
    EXPECT_FALSE(std::filesystem::exists(data.path / "DDDD-1.rec")) << "a cut-short entry is dropped";
    EXPECT_FALSE(std::filesystem::exists(data.path / "journal-1.log")) << "a replayed journal goes";
    EXPECT_TRUE(std::filesystem::exists(store.journal_path()));
}

// The server hands a batch's messages to the connections itself, straight after the sync: taken
// when the batch is, they are left out of synced(), and a later message to the same connection
// is still held until then, so that it cannot overtake them.
TEST(GroupCommit, ABatchsMessagesTakenWithItStillHoldBackLaterOnes) {
    TempDirectory data("store", "taken");
    Lobby lobby(options(43, data.path.string()));
    ASSERT_TRUE(lobby.restore().empty());
    const auto now = Clock::time_point{} + std::chrono::hours(1);
    auto sync = [&] {
        std::uint64_t number = 0;
        const auto batch = lobby.take_sync_batch(number);
        EXPECT_TRUE(run(batch));
        lobby.files_written(number);
        return lobby.synced(number, true);
    };
    EXPECT_TRUE(lobby.receive(1, Protocol::encode(CreateRequest{}), now).empty());
    std::vector<Outgoing> released = sync();
    ASSERT_TRUE(has_type(released, 1, "welcome"));
    std::string problem;
    const auto welcome = std::get<WelcomeMessage>(*Protocol::decode_server(released[0].text, problem));
    EXPECT_TRUE(lobby.receive(2, Protocol::encode(JoinRequest{welcome.code}), now).empty());
    EXPECT_TRUE(has_type(sync(), 2, "snapshot"));

    const MatchHost& host = *lobby.find(welcome.code);
    const int mover = host.match().current_seat();
    const ConnectionId mover_id = mover == 0 ? 1 : 2;
    EXPECT_TRUE(
        lobby
            .receive(mover_id, Protocol::encode(MoveRequest{7, host.match().legal_moves(mover).front()}), now)
            .empty());
    std::uint64_t number = 0;
    const auto batch = lobby.take_sync_batch(number);
    const std::vector<Outgoing> taken = lobby.take_held(number);
    EXPECT_TRUE(has_type(taken, mover_id, "update"));
    EXPECT_TRUE(lobby.take_held(number).empty()) << "a message is taken once";

    // Before the lobby hears that the batch is durable: the mover's refusal waits, the
    // unseated connection's error does not.
    EXPECT_TRUE(lobby.receive(mover_id, Protocol::encode(MoveRequest{9, Move::forfeit(0)}), now).empty());
    EXPECT_TRUE(has_type(lobby.receive(3, R"({"type":"again"})", now), 3, "error"));
    ASSERT_TRUE(run(batch));
    EXPECT_TRUE(lobby.synced(number, true).empty()) << "the taken messages are not released again";
    lobby.files_written(number);
    released = sync();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_TRUE(has_type(released, mover_id, "refused"));
    EXPECT_FALSE(lobby.sync_pending());
}

// A journal past its limit is retired by the next batch: the files it covered are synced by
// themselves, it goes, and the writes after it are in a fresh journal that a restart replays.
TEST(GroupCommit, AFullJournalIsRetiredOnceItsFilesAreSynced) {
    TempDirectory data("store", "retire");
    std::vector<std::string> synced;
    {
        RecordStore store(
            data.path.string(),
            [&](int fd) {
                synced.push_back(
                    std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename());
                return 0;
            },
            64);
        ASSERT_TRUE(store.recover().empty());
        const std::string first = store.journal_path();
        ASSERT_TRUE(store.append("AAAA-1.rec", std::string(40, 'a') + "\n"));
        ASSERT_TRUE(store.append("BBBB-1.rec", std::string(40, 'b') + "\n"));
        synced.clear();
        const auto batch = store.take();
        EXPECT_NE(store.journal_path(), first) << "the next writes go to a fresh journal";
        ASSERT_TRUE(store.append("AAAA-1.rec", "after\n"));
        ASSERT_TRUE(run(batch));
        ASSERT_EQ(synced.size(), 1u) << "a batch syncs its journal alone";
        EXPECT_EQ(synced.front(), std::filesystem::path(first).filename());
        EXPECT_TRUE(std::filesystem::exists(first)) << "until it is retired";
        ASSERT_TRUE(batch->retires());
        ASSERT_TRUE(batch->retire());
        EXPECT_NE(std::find(synced.begin(), synced.end(), "AAAA-1.rec"), synced.end());
        EXPECT_NE(std::find(synced.begin(), synced.end(), "BBBB-1.rec"), synced.end());
        EXPECT_FALSE(std::filesystem::exists(first));
        ASSERT_TRUE(run(store.take()));
    }
    // What the fresh journal holds is replayed; what only the retired one held is in the files.
    std::filesystem::resize_file(data.path / "AAAA-1.rec", 41);
    RecordStore store(data.path.string());
    EXPECT_TRUE(store.recover().empty());
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), std::string(40, 'a') + "\nafter\n");
    EXPECT_EQ(text_of(data.path / "BBBB-1.rec"), std::string(40, 'b') + "\n");
}

// A write reaches its file only when its batch runs, after the journal's sync; until the caller
// says that batch ran, the file is not settled (a reader would miss the write). What no batch
// took is written at a clean stop.
TEST(GroupCommit, AFileIsWrittenByItsBatchAndSettledOnceThatBatchRan) {
    TempDirectory data("store", "settle");
    const auto file = data.path / "AAAA-1.rec";
    {
        RecordStore store(data.path.string());
        ASSERT_TRUE(store.recover().empty());
        ASSERT_TRUE(store.append("AAAA-1.rec", "one\n"));
        EXPECT_FALSE(store.settled("AAAA-1.rec"));
        EXPECT_TRUE(store.settled("BBBB-1.rec")) << "a file never written is settled";
        const auto first = store.take();
        ASSERT_TRUE(store.append("AAAA-1.rec", "two\n"));
        const auto second = store.take();
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_TRUE(run(first));
        EXPECT_EQ(text_of(file), "one\n");
        store.completed(1);
        EXPECT_FALSE(store.settled("AAAA-1.rec")) << "the second batch still holds a write";
        ASSERT_TRUE(run(second));
        store.completed(2);
        EXPECT_TRUE(store.settled("AAAA-1.rec"));
        EXPECT_EQ(text_of(file), "one\ntwo\n");
        ASSERT_TRUE(store.append("AAAA-1.rec", "three\n"));
    }
    EXPECT_EQ(text_of(file), "one\ntwo\nthree\n");
    // A store started afresh learns the file's size from the disk and writes after it.
    RecordStore store(data.path.string());
    ASSERT_TRUE(store.recover().empty());
    ASSERT_TRUE(store.append("AAAA-1.rec", "four\n"));
    ASSERT_TRUE(run(store.take()));
    EXPECT_EQ(text_of(file), "one\ntwo\nthree\nfour\n");
}

namespace {
// Writes `writes` (file, text) through a store and syncs its journal, but stops before the
// files are written: as after a kill between the sync and the write.
void journal_only(const std::filesystem::path& dir,
                  const std::vector<std::pair<std::string, std::string>>& writes) {
    RecordStore store(dir.string());
    ASSERT_TRUE(store.recover().empty());
    for (const auto& [name, text] : writes) ASSERT_TRUE(store.append(name, text));
    ASSERT_TRUE(store.take()->commit());
}

bool mentions(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}
}  // namespace

// A journal's entries carry checksums: damage with whole entries after it is reported with the
// journal and the entry's place, nothing from it on is written back, and the journal stays; the
// end of a last write cut short (or left as zeros by a power cut) is dropped without a word.
TEST(Recovery, DamageInAJournalIsToldFromATornEnd) {
    struct Case {
        const char* what;
        std::function<void(std::string& journal)> change;
        bool damaged;
        const char* first_file;  // AAAA-1.rec afterwards; null: not written
    };
    const Case cases[] = {
        {"a changed byte in the first entry's text", [](std::string& j) { j[j.find("one")] = 'x'; }, true,
         nullptr},
        {"a changed digit in the first entry's head",
         [](std::string& j) { j[j.find("w AAAA-1.rec 0 4") + 15] = '3'; }, true, nullptr},
        {"the last entry cut short", [](std::string& j) { j.resize(j.size() - 2); }, false, "one\n"},
        {"zeros after the last entry", [](std::string& j) { j.append(512, '\0'); }, false, "one\n"},
        {"zeros over the last entry's text", [](std::string& j) { std::fill(j.end() - 4, j.end(), '\0'); },
         false, "one\n"},
    };
    for (const Case& c : cases) {
        TempDirectory data("store", "damage");
        journal_only(data.path, {{"AAAA-1.rec", "one\n"}, {"BBBB-1.rec", "two\n"}});
        const auto journal = data.path / "journal-1.log";
        std::string text = text_of(journal);
        const std::size_t first_entry = text.find("w AAAA-1.rec");
        c.change(text);
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << text;

        RecordStore store(data.path.string());
        const std::vector<std::string> problems = store.recover();
        if (c.damaged) {
            EXPECT_TRUE(
                mentions(problems, journal.string() + ": 第 " + std::to_string(first_entry) + " 字节"))
                << c.what << "\n"
                << joined(problems);
            EXPECT_TRUE(std::filesystem::exists(journal)) << c.what << ": a damaged journal stays";
            EXPECT_FALSE(std::filesystem::exists(data.path / "BBBB-1.rec")) << c.what << ": nothing after it";
        } else {
            EXPECT_TRUE(problems.empty()) << c.what << "\n" << joined(problems);
            EXPECT_FALSE(std::filesystem::exists(journal)) << c.what;
        }
        if (c.first_file)
            EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), c.first_file) << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(data.path / "AAAA-1.rec")) << c.what;
    }
}

// A write the journal holds at a place past the end of its file (whose start went with a
// retired journal) cannot be written back: the file is not made up with zero bytes, it is named,
// and the journal stays.
TEST(Recovery, AWriteAfterWhatAFileLostIsNotWrittenBack) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& file)> change;
        const char* named;
    };
    const Case cases[] = {
        {"the file deleted", [](const std::filesystem::path& f) { std::filesystem::remove(f); },
         "文件不存在"},
        {"the file cut short", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 10); },
         "接不上"},
    };
    const std::string head(60, 'h');
    for (const Case& c : cases) {
        TempDirectory data("store", "hole");
        const auto file = data.path / "AAAA-1.rec";
        {
            // A limit that the first batch passes and the second does not.
            RecordStore store(data.path.string(), {}, 80);
            ASSERT_TRUE(store.recover().empty());
            ASSERT_TRUE(store.append("AAAA-1.rec", head + "\n"));
            const auto first = store.take();
            ASSERT_TRUE(run(first) && first->retires() && first->retire());
            ASSERT_TRUE(store.append("AAAA-1.rec", "0 confirm\n"));
            ASSERT_TRUE(run(store.take()));
        }
        const std::string kept = "journal-2.log";
        ASSERT_FALSE(std::filesystem::exists(data.path / "journal-1.log"));
        c.change(file);
        const bool existed = std::filesystem::exists(file);
        RecordStore store(data.path.string());
        const std::vector<std::string> problems = store.recover();
        EXPECT_TRUE(mentions(problems, file.string() + ": ")) << c.what << "\n" << joined(problems);
        EXPECT_TRUE(mentions(problems, c.named)) << c.what << "\n" << joined(problems);
        EXPECT_EQ(std::filesystem::exists(file), existed) << c.what;
        if (existed) {
            EXPECT_EQ(text_of(file), head.substr(0, 10)) << c.what << ": no zeros";
        }
        EXPECT_TRUE(std::filesystem::exists(data.path / kept)) << c.what;
    }
}

// A write-back that fails (here the file's name is taken by a directory) keeps its journal, and
// the journals after it continue the numbering; once the file can be written, the next start
// replays the kept journal before the newer one: a file the newer run removed stays removed.
TEST(Recovery, AJournalWhoseWriteBackFailedIsReplayedFirstAtTheNextStart) {
    TempDirectory data("store", "kept");
    journal_only(data.path, {{"AAAA.seats", "seat\n"}, {"CCCC-1.rec", "kept\n"}});
    std::filesystem::create_directory(data.path / "CCCC-1.rec");
    {
        RecordStore store(data.path.string());
        const std::vector<std::string> problems = store.recover();
        EXPECT_TRUE(mentions(problems,
                             (data.path / "CCCC-1.rec").string() + ": 无法写回日志中的内容（不是普通文件）"))
            << joined(problems);
        EXPECT_TRUE(std::filesystem::exists(data.path / "journal-1.log"));
        EXPECT_EQ(text_of(data.path / "AAAA.seats"), "seat\n") << "the other files are written back";
        EXPECT_EQ(std::filesystem::path(store.journal_path()).filename(), "journal-2.log");
        // The match of AAAA.seats goes on, and ends without a second seat: its files go.
        store.remove("AAAA.seats");
        ASSERT_TRUE(run(store.take()));
        EXPECT_FALSE(std::filesystem::exists(data.path / "AAAA.seats"));
    }
    std::filesystem::remove(data.path / "CCCC-1.rec");
    RecordStore store(data.path.string());
    const std::vector<std::string> problems = store.recover();
    EXPECT_TRUE(problems.empty()) << joined(problems);
    EXPECT_EQ(text_of(data.path / "CCCC-1.rec"), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(data.path / "AAAA.seats"))
        << "the newer journal's removal comes last";
    EXPECT_FALSE(std::filesystem::exists(data.path / "journal-1.log"));
    EXPECT_FALSE(std::filesystem::exists(data.path / "journal-2.log"));
}
