#include "app/SeatLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

SeatLock::~SeatLock() {
    release();
}

SeatLock::SeatLock(SeatLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

SeatLock& SeatLock::operator=(SeatLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

SeatLock SeatLock::try_take(const std::filesystem::path& path) {
    // Close-on-exec: a program this one starts must not keep the seat after it has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return SeatLock();
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return SeatLock();
    }
    return SeatLock(fd, path);
}

void SeatLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the last descriptor of the open file drops its lock
    fd_ = -1;
}
