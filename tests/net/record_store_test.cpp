// Group commit: a move's update is held until a sync of the journal covers the move, its record
// is written by the batch after that sync, a failed sync releases nothing, a restart writes back from the
// journal whatever a file lost, and a full journal is retired once the files it covers are synced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "match/MatchRecord.h"
#include "net/MatchHost.h"
#include "net/NetFixtures.h"
#include "net/RecordStore.h"

using namespace net_test;

namespace {
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("kestrava-store-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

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
    TempDir data("held");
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
        const RecordStore::Batch batch = lobby.take_sync_batch(number);
        const bool ran = batch.run() && batch.retire();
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
    const std::string line = MatchRecord::line(recorded);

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
    TempDir data("replay");
    {
        RecordStore store(data.path.string());
        ASSERT_TRUE(store.recover().empty());
        ASSERT_TRUE(store.append("AAAA-1.rec", "kestrava-record 2\nseed 1\n"));
        ASSERT_TRUE(store.append("AAAA-1.rec", "0 play 3\n"));
        ASSERT_TRUE(store.append("BBBB.seats", "kestrava-seats 1\n"));
        store.remove("BBBB.seats");
        ASSERT_TRUE(store.append("CCCC-1.rec", "1 pass\n"));
        ASSERT_TRUE(store.take().run());
    }
    // As after a power cut: the journal reached the disk, the files did not (or not whole); and a
    // last entry cut short, never synced.
    std::filesystem::resize_file(data.path / "AAAA-1.rec", 5);
    std::filesystem::remove(data.path / "CCCC-1.rec");
    {
        std::ofstream journal(data.path / "journal-1.log", std::ios::app | std::ios::binary);
        journal << "w DDDD-1.rec 0 40\nonly part";
    }
    RecordStore store(data.path.string());
    EXPECT_TRUE(store.recover().empty());
    EXPECT_EQ(text_of(data.path / "AAAA-1.rec"), "kestrava-record 2\nseed 1\n0 play 3\n");
    EXPECT_EQ(text_of(data.path / "CCCC-1.rec"), "1 pass\n");
    EXPECT_FALSE(std::filesystem::exists(data.path / "BBBB.seats")) << "a removed file stays removed";
    EXPECT_FALSE(std::filesystem::exists(data.path / "DDDD-1.rec")) << "a cut-short entry is dropped";
    EXPECT_FALSE(std::filesystem::exists(data.path / "journal-1.log")) << "a replayed journal goes";
    EXPECT_TRUE(std::filesystem::exists(store.journal_path()));
}

// The server hands a batch's messages to the connections itself, straight after the sync: taken
// when the batch is, they are left out of synced(), and a later message to the same connection
// is still held until then, so that it cannot overtake them.
TEST(GroupCommit, ABatchsMessagesTakenWithItStillHoldBackLaterOnes) {
    TempDir data("taken");
    Lobby lobby(options(43, data.path.string()));
    ASSERT_TRUE(lobby.restore().empty());
    const auto now = Clock::time_point{} + std::chrono::hours(1);
    auto sync = [&] {
        std::uint64_t number = 0;
        const RecordStore::Batch batch = lobby.take_sync_batch(number);
        EXPECT_TRUE(batch.run());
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
    const RecordStore::Batch batch = lobby.take_sync_batch(number);
    const std::vector<Outgoing> taken = lobby.take_held(number);
    EXPECT_TRUE(has_type(taken, mover_id, "update"));
    EXPECT_TRUE(lobby.take_held(number).empty()) << "a message is taken once";

    // Before the lobby hears that the batch is durable: the mover's refusal waits, the
    // unseated connection's error does not.
    EXPECT_TRUE(lobby.receive(mover_id, Protocol::encode(MoveRequest{9, Move::forfeit(0)}), now).empty());
    EXPECT_TRUE(has_type(lobby.receive(3, R"({"type":"again"})", now), 3, "error"));
    ASSERT_TRUE(batch.run());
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
    TempDir data("retire");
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
        const RecordStore::Batch batch = store.take();
        EXPECT_NE(store.journal_path(), first) << "the next writes go to a fresh journal";
        ASSERT_TRUE(store.append("AAAA-1.rec", "after\n"));
        ASSERT_TRUE(batch.run());
        ASSERT_EQ(synced.size(), 1u) << "a batch syncs its journal alone";
        EXPECT_EQ(synced.front(), std::filesystem::path(first).filename());
        EXPECT_TRUE(std::filesystem::exists(first)) << "until it is retired";
        ASSERT_TRUE(batch.retires());
        ASSERT_TRUE(batch.retire());
        EXPECT_NE(std::find(synced.begin(), synced.end(), "AAAA-1.rec"), synced.end());
        EXPECT_NE(std::find(synced.begin(), synced.end(), "BBBB-1.rec"), synced.end());
        EXPECT_FALSE(std::filesystem::exists(first));
        ASSERT_TRUE(store.take().run());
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
    TempDir data("settle");
    const auto file = data.path / "AAAA-1.rec";
    {
        RecordStore store(data.path.string());
        ASSERT_TRUE(store.recover().empty());
        ASSERT_TRUE(store.append("AAAA-1.rec", "one\n"));
        EXPECT_FALSE(store.settled("AAAA-1.rec"));
        EXPECT_TRUE(store.settled("BBBB-1.rec")) << "a file never written is settled";
        const RecordStore::Batch first = store.take();
        ASSERT_TRUE(store.append("AAAA-1.rec", "two\n"));
        const RecordStore::Batch second = store.take();
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_TRUE(first.run());
        EXPECT_EQ(text_of(file), "one\n");
        store.completed(1);
        EXPECT_FALSE(store.settled("AAAA-1.rec")) << "the second batch still holds a write";
        ASSERT_TRUE(second.run());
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
    ASSERT_TRUE(store.take().run());
    EXPECT_EQ(text_of(file), "one\ntwo\nthree\nfour\n");
}
