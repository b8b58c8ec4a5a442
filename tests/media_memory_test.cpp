// The memory SDL and the picture filters allocate from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "media/PictureMemory.h"

namespace {
constexpr std::size_t MiB = std::size_t{1} << 20;

// Fills a block with a pattern that depends on each byte's place, and checks it back.
void fill(void* block, std::size_t size, unsigned seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; i += 509) bytes[i] = static_cast<unsigned char>(i * 31 + seed);
    bytes[size - 1] = static_cast<unsigned char>((size - 1) * 31 + seed);
}
bool holds(const void* block, std::size_t size, unsigned seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; i += 509)
        if (bytes[i] != static_cast<unsigned char>(i * 31 + seed)) return false;
    return bytes[size - 1] == static_cast<unsigned char>((size - 1) * 31 + seed);
}
// The pattern of fill() below `prefix`, apart from the last byte of the filled size.
bool holds_prefix(const void* block, std::size_t prefix, unsigned seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i + 1 < prefix; i += 509)
        if (bytes[i] != static_cast<unsigned char>(i * 31 + seed)) return false;
    return true;
}
}  // namespace

TEST(PictureMemory, BlocksOfEverySizeHoldTheirBytesAndLargeOnesAreMapped) {
    struct Case {
        std::size_t size;
        bool large;
    };
    const Case cases[] = {
        {1, false},          {4096, false},          {MiB - 1, false},
        {MiB, true},         {1200 * 800 * 4, true}, {1920 * 1080 * 4, true},
        {5 * MiB + 3, true},
    };
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        void* block = PictureMemory::allocate(c.size);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(PictureMemory::is_large(block), c.large) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << c.size;
        fill(block, c.size, static_cast<unsigned>(c.size));
        blocks.push_back(block);
    }
    // Every block still holds its own bytes once all of them were written: none overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_TRUE(holds(blocks[i], cases[i].size, static_cast<unsigned>(cases[i].size))) << cases[i].size;
    for (void* block : blocks) PictureMemory::release(block);
    PictureMemory::release(nullptr);
    // A size of 0 still gives a block that can be freed, like SDL's own allocator.
    void* empty = PictureMemory::allocate(0);
    EXPECT_NE(empty, nullptr);
    PictureMemory::release(empty);
}

TEST(PictureMemory, ZeroedBlocksAreZeroAndOverflowIsRefused) {
    for (std::size_t size : {std::size_t{100}, 3 * MiB}) {
        // A used and released block first, so that the zeroed one may take its place.
        void* used = PictureMemory::allocate(size);
        std::memset(used, 0xAB, size);
        PictureMemory::release(used);
        auto* zeroed = static_cast<unsigned char*>(PictureMemory::allocate_zeroed(size / 4, 4));
        ASSERT_NE(zeroed, nullptr);
        bool all_zero = true;
        for (std::size_t i = 0; i < size; ++i) all_zero = all_zero && zeroed[i] == 0;
        EXPECT_TRUE(all_zero) << size;
        PictureMemory::release(zeroed);
    }
    EXPECT_EQ(PictureMemory::allocate_zeroed(SIZE_MAX / 2, 3), nullptr);
}

// Growing and shrinking across the large-block size keeps the contents in every direction.
TEST(PictureMemory, ReallocationKeepsTheContentsAcrossKinds) {
    struct Step {
        std::size_t size;
        bool large;
    };
    const Step steps[] = {{1000, false},   {2 * MiB, true}, {2 * MiB + 100, true}, {9 * MiB, true},
                          {3 * MiB, true}, {500, false},    {700 * 1024, false},   {MiB, true}};
    void* block = PictureMemory::reallocate(nullptr, 64);
    ASSERT_NE(block, nullptr);
    fill(block, 64, 7);
    std::size_t kept = 64;
    for (const Step& step : steps) {
        void* moved = PictureMemory::reallocate(block, step.size);
        ASSERT_NE(moved, nullptr) << step.size;
        EXPECT_EQ(PictureMemory::is_large(moved), step.large) << step.size;
        EXPECT_TRUE(holds_prefix(moved, std::min(kept, step.size), 7)) << kept << " -> " << step.size;
        if (step.size >= kept) {
            EXPECT_TRUE(holds(moved, kept, 7)) << kept << " -> " << step.size;
        }
        fill(moved, step.size, 7);
        kept = step.size;
        block = moved;
    }
    PictureMemory::release(block);
}

// A block of the C library's own malloc can be handed to these functions, as SDL may do with
// memory it got before they were installed.
TEST(PictureMemory, TakesBlocksOfTheCLibrary) {
    void* small = std::malloc(200);
    fill(small, 200, 3);
    void* grown = PictureMemory::reallocate(small, 4 * MiB);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(PictureMemory::is_large(grown));
    EXPECT_TRUE(holds(grown, 200, 3));
    PictureMemory::release(grown);
    PictureMemory::release(std::malloc(50));
}

TEST(PictureMemory, ManyThreadsAllocateAndReleaseAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 40; ++round) {
                const std::size_t size = (round % 3 == 0 ? 64 : MiB + 4096 * round) + t;
                void* block = PictureMemory::allocate(size);
                if (!block) {
                    ++failures[t];
                    continue;
                }
                fill(block, size, static_cast<unsigned>(t * 100 + round));
                std::this_thread::yield();
                if (!holds(block, size, static_cast<unsigned>(t * 100 + round))) ++failures[t];
                PictureMemory::release(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}
