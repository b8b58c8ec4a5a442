// The kept reconnect tokens: both seats of one match side by side, and the seat locks that keep
// a second client on this computer (another process, or another open file in this one) from
// resuming a seat a running client sits in, while a killed client's seat is free at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/SeatTokenStore.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

const std::string SERVER = "127.0.0.1:7410";
const std::string CODE = "K7M2Q9XP";
const std::string TOKEN_1(64, 'a');
const std::string TOKEN_2(64, 'b');

struct SeatTokenStoreTest : ::testing::Test {
    TempDir dir;
    SeatTokenStore store{dir.path() / "kestrava"};

    void keep(int seat, const std::string& token) {
        std::string error;
        ASSERT_TRUE(store.save(SERVER, CODE, SeatTokenStore::Seat{seat, token}, error)) << error;
    }
};

TEST_F(SeatTokenStoreTest, BothSeatsOfOneMatchAreKeptSideBySideForThePlayerAlone) {
    keep(0, TOKEN_1);
    keep(1, TOKEN_2);
    ASSERT_NE(*store.file_for(SERVER, CODE, 0), *store.file_for(SERVER, CODE, 1));
    for (int seat = 0; seat < 2; ++seat) {
        const std::optional<SeatTokenStore::Seat> kept = store.load(SERVER, CODE, seat);
        ASSERT_TRUE(kept) << seat;
        EXPECT_EQ(kept->seat, seat);
        EXPECT_EQ(kept->token, seat == 0 ? TOKEN_1 : TOKEN_2);
        struct stat info {};
        ASSERT_EQ(::stat(store.file_for(SERVER, CODE, seat)->c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Another match on the same server, or the same code on another server, is not this one.
    EXPECT_FALSE(store.load(SERVER, "OTHERCOD", 0));
    EXPECT_FALSE(store.load("127.0.0.1:7411", CODE, 0));
    std::string error;
    EXPECT_FALSE(store.save(SERVER, CODE, SeatTokenStore::Seat{2, TOKEN_1}, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SeatTokenStoreTest, AFileThatIsNotOursGivesNoSeat) {
    keep(0, TOKEN_1);
    const fs::path path = *store.file_for(SERVER, CODE, 0);
    const std::string cases[] = {
        "",
        "kestrava-seat 2\ncode K7M2Q9XP\nseat 0\ntoken " + TOKEN_1 + "\n",
        "kestrava-seat 1\ncode K7M2Q9XQ\nseat 0\ntoken " + TOKEN_1 + "\n",
        "kestrava-seat 1\ncode K7M2Q9XP\nseat 1\ntoken " + TOKEN_1 + "\n",  // another seat in 玩家1's file
        "kestrava-seat 1\ncode K7M2Q9XP\nseat 0\n",
        "kestrava-seat 1\ncode K7M2Q9XP\nseat 0\ntoken " + std::string(5000, 'c') + "\n",
    };
    for (const std::string& text : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        EXPECT_FALSE(store.load(SERVER, CODE, 0)) << text.substr(0, 60);
        EXPECT_FALSE(store.claim(SERVER, CODE)) << text.substr(0, 60);
    }
}

TEST_F(SeatTokenStoreTest, AHeldSeatIsNeverClaimedAndTheOtherKeptSeatIs) {
    keep(0, TOKEN_1);
    SeatLock host = store.hold(SERVER, CODE, 0);
    ASSERT_TRUE(host.held());
    // A second holder (its own open file, as a second process would have) finds nothing free.
    EXPECT_FALSE(store.claim(SERVER, CODE));
    EXPECT_FALSE(store.hold(SERVER, CODE, 0).held());

    keep(1, TOKEN_2);
    std::optional<SeatTokenStore::Claim> second = store.claim(SERVER, CODE);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->seat.seat, 1);
    EXPECT_EQ(second->seat.token, TOKEN_2);
    EXPECT_TRUE(second->lock.held());
    // Both seats are held now: a third client gets none.
    EXPECT_FALSE(store.claim(SERVER, CODE));

    host = SeatLock();  // the first client ends
    std::optional<SeatTokenStore::Claim> again = store.claim(SERVER, CODE);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->seat.seat, 0);
    EXPECT_EQ(again->seat.token, TOKEN_1);
}

TEST_F(SeatTokenStoreTest, AKilledHoldersSeatIsFreeAtOnce) {
    keep(0, TOKEN_1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SeatLock lock = store.hold(SERVER, CODE, 0);
        const char answer = lock.held() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    EXPECT_FALSE(store.claim(SERVER, CODE));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::optional<SeatTokenStore::Claim> claim = store.claim(SERVER, CODE);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->seat.token, TOKEN_1);
}

TEST_F(SeatTokenStoreTest, AForgottenSeatLeavesNoFileAndCannotBeClaimed) {
    keep(0, TOKEN_1);
    {
        SeatLock lock = store.hold(SERVER, CODE, 0);
        ASSERT_TRUE(lock.held());
        store.forget(SERVER, CODE, 0);
    }
    EXPECT_FALSE(fs::exists(*store.file_for(SERVER, CODE, 0)));
    EXPECT_FALSE(fs::exists(store.file_for(SERVER, CODE, 0)->string() + ".lock"));
    EXPECT_FALSE(store.claim(SERVER, CODE));
    // Nothing is kept without a directory, and nothing is claimed.
    SeatTokenStore none(std::nullopt);
    std::string error;
    EXPECT_FALSE(none.save(SERVER, CODE, SeatTokenStore::Seat{0, TOKEN_1}, error));
    EXPECT_FALSE(none.claim(SERVER, CODE));
    EXPECT_FALSE(none.hold(SERVER, CODE, 0).held());
}

}  // namespace
