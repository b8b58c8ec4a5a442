/*
 * Backs an SDL stream with a file descriptor and a small heap record that travels in the stream's
 * user data. Opening fills in the callbacks and hands the record to the stream; seeking only
 * changes the recorded position, reading uses and advances it, and closing frees everything.
 */
#include "media/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
struct OpenFile {
    int fd = -1;
    Sint64 size = 0;
    Sint64 position = 0;
};

OpenFile& file_of(SDL_RWops* stream) {
    return *static_cast<OpenFile*>(stream->hidden.unknown.data1);
}

Sint64 size_of(SDL_RWops* stream) {
    return file_of(stream).size;
}

Sint64 seek(SDL_RWops* stream, Sint64 offset, int whence) {
    OpenFile& file = file_of(stream);
    Sint64 base = 0;
    switch (whence) {
        case RW_SEEK_SET:
            break;
        case RW_SEEK_CUR:
            base = file.position;
            break;
        case RW_SEEK_END:
            base = file.size;
            break;
        default:
            return SDL_SetError("unknown seek origin");
    }
    // Both tests avoid signed overflow: the sum is formed only for a negative offset, and a
    // positive one is compared with the room left. Positions past the end are accepted, and reads
    // there return 0.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return SDL_SetError("seek out of range");
    file.position = base + offset;
    return file.position;
}

size_t read(SDL_RWops* stream, void* buffer, size_t size, size_t count) {
    OpenFile& file = file_of(stream);
    if (size == 0 || count == 0) return 0;
    const size_t wanted = size * count;
    if (wanted / size != count) return 0;
    size_t done = 0;
    while (done < wanted) {
        const ssize_t got = pread(file.fd, static_cast<char*>(buffer) + done, wanted - done,
                                  static_cast<off_t>(file.position + static_cast<Sint64>(done)));
        // A signal interrupted the call before any data arrived, so the same range is requested
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SDL_SetError("read failed: %s", std::strerror(errno));
            break;
        }
        if (got == 0) break;  // end of file
        done += static_cast<size_t>(got);
    }
    // Advances by bytes, though the result counts whole items: with 10 bytes left, asking for
    // three items of 4 returns 2 and moves the position by 10.
    file.position += static_cast<Sint64>(done);
    return done / size;
}

size_t refuse_write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("the stream is read-only");
    return 0;
}

int close(SDL_RWops* stream) {
    std::unique_ptr<OpenFile> file(static_cast<OpenFile*>(stream->hidden.unknown.data1));
    const int status = ::close(file->fd);
    SDL_FreeRW(stream);
    return status == 0 ? 0 : -1;
}
}  // namespace

SDL_RWops* FileReader::open(const std::string& path) {
    auto file = std::make_unique<OpenFile>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
        SDL_SetError("cannot open %s: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    SDL_RWops* stream = fstat(file->fd, &info) == 0 ? SDL_AllocRW() : nullptr;
    // The record's destructor does not close the descriptor, so this path must do it explicitly.
    if (!stream) {
        ::close(file->fd);
        return nullptr;
    }
    file->size = info.st_size;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = size_of;
    stream->seek = seek;
    stream->read = read;
    stream->write = refuse_write;
    stream->close = close;
    // From here the stream owns the record, and `close` deletes it.
    stream->hidden.unknown.data1 = file.release();
    return stream;
}
