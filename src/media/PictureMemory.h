#pragma once

#include <cstddef>
#include <memory>

// Memory for SDL and the picture filters. Blocks the size of a picture or a frame (1 MiB and up)
// are mapped straight from the kernel on 2 MiB boundaries and marked for transparent huge pages,
// and go back to the kernel when freed; smaller blocks come from the C library as before. Fresh
// memory is paid for page by page when first touched, and on a virtual machine each 4 KiB page
// fault costs about 10 us: a 1920 x 1080 picture is about 20 ms of faults in 4 KiB pages and
// about 4 ms in huge pages. Where the kernel gives no huge pages the blocks are ordinary
// mappings. Every function is safe to call from any thread.
class PictureMemory {
  public:
    static constexpr std::size_t LARGE_BLOCK = std::size_t{1} << 20;

    static void* allocate(std::size_t size);
    // Zero-filled, like calloc; nullptr when count * size overflows.
    static void* allocate_zeroed(std::size_t count, std::size_t size);
    // Like realloc: the block's contents up to the smaller size are kept; nullptr (with the old
    // block untouched) when no memory can be had.
    static void* reallocate(void* block, std::size_t size);
    // Takes any pointer these functions or the C library's malloc gave, or nullptr.
    static void release(void* block);
    // Whether the block is one of the large mappings (for tests).
    static bool is_large(const void* block);

    // Makes SDL (and the SDL libraries) allocate through these functions. Only done while SDL
    // holds no memory at all, since a block from one allocator must never go to the other's free;
    // returns whether they are in use.
    static bool install_for_sdl();

    struct Releaser {
        void operator()(unsigned char* block) const { release(block); }
    };
    using Bytes = std::unique_ptr<unsigned char[], Releaser>;
    // A buffer of `size` bytes whose contents are undefined, or an empty one when none can be had.
    static Bytes bytes(std::size_t size) { return Bytes(static_cast<unsigned char*>(allocate(size))); }
};
