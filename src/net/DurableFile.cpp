/*
 * Reads a regular file whole through POSIX calls. The caller's text is replaced only once the end
 * is reached, so a failed read leaves it as it was.
 */
#include "net/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

bool DurableFile::read(const std::string& path, std::string& text) {
    std::string reason;
    return read(path, text, reason);
}

bool DurableFile::read(const std::string& path, std::string& text, std::string& reason) {
    auto failed = [&](int error) {
        reason = error == ENOENT ? "文件不存在" : std::generic_category().message(error);
        return false;
    };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
    // below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failed(errno);
    // Closes the descriptor on every return path.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed(errno);
    if (!S_ISREG(status.st_mode)) {
        reason = "不是普通文件";
        return false;
    }
    std::string content;
    // The size is only a hint for the allocation; the loop reads until read() gives 0.
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(errno);
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    text = std::move(content);
    return true;
}
