#pragma once

#include <filesystem>

// An advisory lock (flock) on one small lock file, held for as long as the object lives: a
// running client holds the lock of each seat it sits in, so that no other process resumes that
// seat. The kernel drops the lock when the process ends, however it ends, so a seat of a killed
// client can be taken up again at once. An empty SeatLock holds nothing.
class SeatLock {
  public:
    SeatLock() = default;
    ~SeatLock();
    SeatLock(SeatLock&& other) noexcept;
    SeatLock& operator=(SeatLock&& other) noexcept;
    SeatLock(const SeatLock&) = delete;
    SeatLock& operator=(const SeatLock&) = delete;

    // Takes the lock on `path` (created with mode 0600 when missing) without waiting: an empty
    // SeatLock when another open file, in this process or another, holds it, or the file cannot
    // be opened.
    static SeatLock try_take(const std::filesystem::path& path);

    bool held() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

  private:
    SeatLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void release();

    int fd_ = -1;
    std::filesystem::path path_;
};
