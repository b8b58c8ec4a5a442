#include "media/PictureMemory.h"

#include <SDL.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;

std::size_t round_up(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

// The large blocks alive: where each starts, how much is mapped, and how much was asked for. A
// fixed table, so the allocator itself never allocates and has nothing to tear down at exit; when
// it is full, further large blocks simply come from the C library.
struct LargeBlock {
    void* start = nullptr;
    std::size_t mapped = 0;
    std::size_t size = 0;
};
constexpr std::size_t MAX_LARGE_BLOCKS = 256;
std::mutex registry_lock;
std::array<LargeBlock, MAX_LARGE_BLOCKS> registry{};
std::size_t registry_count = 0;

// Large blocks start on a 2 MiB boundary, so a pointer off one is a small block for sure and
// needs no look-up.
bool may_be_large(const void* block) {
    return block && reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE == 0;
}

// Finds the block's entry; the caller holds the lock.
LargeBlock* find_large(const void* block) {
    for (std::size_t i = 0; i < registry_count; ++i)
        if (registry[i].start == block) return &registry[i];
    return nullptr;
}

// Maps a block on a 2 MiB boundary and records it, or gives nullptr (the caller then uses the C
// library). The mapping is rounded up to whole huge pages when that adds at most an eighth, so a
// 1200 x 800 frame (3.7 MiB) takes two; otherwise its tail stays in small pages.
void* map_large(std::size_t size) {
    std::size_t mapped = round_up(size, PAGE);
    const std::size_t whole = round_up(size, HUGE_PAGE);
    if (whole - size <= size / 8) mapped = whole;
    const std::size_t reserved = mapped + HUGE_PAGE;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* first = static_cast<unsigned char*>(raw);
    auto* start =
        reinterpret_cast<unsigned char*>(round_up(reinterpret_cast<std::uintptr_t>(raw), HUGE_PAGE));
    if (start > first) munmap(first, static_cast<std::size_t>(start - first));
    const std::size_t tail = static_cast<std::size_t>(first + reserved - (start + mapped));
    if (tail > 0) munmap(start + mapped, tail);
    // Only a hint: without huge pages the mapping works the same, in small pages.
    madvise(start, mapped, MADV_HUGEPAGE);

    std::lock_guard<std::mutex> hold(registry_lock);
    if (registry_count == MAX_LARGE_BLOCKS) {
        munmap(start, mapped);
        return nullptr;
    }
    registry[registry_count++] = LargeBlock{start, mapped, size};
    return start;
}
}  // namespace

void* PictureMemory::allocate(std::size_t size) {
    size = std::max<std::size_t>(size, 1);
    if (size >= LARGE_BLOCK) {
        if (void* block = map_large(size)) return block;
    }
    return std::malloc(size);
}

void* PictureMemory::allocate_zeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    const std::size_t total = std::max<std::size_t>(count * size, 1);
    if (total >= LARGE_BLOCK) {
        // Fresh mappings are zero already.
        if (void* block = map_large(total)) return block;
    }
    return std::calloc(total, 1);
}

void* PictureMemory::reallocate(void* block, std::size_t size) {
    if (!block) return allocate(size);
    size = std::max<std::size_t>(size, 1);
    std::size_t kept = 0;
    if (may_be_large(block)) {
        std::lock_guard<std::mutex> hold(registry_lock);
        if (LargeBlock* entry = find_large(block)) {
            if (size <= entry->mapped && size >= LARGE_BLOCK) {
                entry->size = size;
                return block;
            }
            kept = entry->size;
        }
    }
    if (kept == 0) {
        // A block of the C library that stays small stays with it.
        if (size < LARGE_BLOCK) return std::realloc(block, size);
        kept = malloc_usable_size(block);
    }
    void* moved = allocate(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(kept, size));
    release(block);
    return moved;
}

void PictureMemory::release(void* block) {
    if (!block) return;
    if (may_be_large(block)) {
        std::unique_lock<std::mutex> hold(registry_lock);
        if (LargeBlock* entry = find_large(block)) {
            const LargeBlock gone = *entry;
            *entry = registry[--registry_count];
            hold.unlock();
            munmap(gone.start, gone.mapped);
            return;
        }
    }
    std::free(block);
}

bool PictureMemory::is_large(const void* block) {
    if (!may_be_large(block)) return false;
    std::lock_guard<std::mutex> hold(registry_lock);
    return find_large(block) != nullptr;
}

bool PictureMemory::install_for_sdl() {
#ifdef KESTRAVA_SANITIZED
    // The sanitizers watch blocks of the C library's malloc only: SDL keeps it in those builds.
    return false;
#else
    SDL_malloc_func current_malloc = nullptr;
    SDL_calloc_func current_calloc = nullptr;
    SDL_realloc_func current_realloc = nullptr;
    SDL_free_func current_free = nullptr;
    SDL_GetMemoryFunctions(&current_malloc, &current_calloc, &current_realloc, &current_free);
    if (current_malloc == &PictureMemory::allocate) return true;
    if (SDL_GetNumAllocations() != 0) return false;
    return SDL_SetMemoryFunctions(&PictureMemory::allocate, &PictureMemory::allocate_zeroed,
                                  &PictureMemory::reallocate, &PictureMemory::release) == 0;
#endif
}
