/*
 * Applies batches of file changes to one directory, keeping descriptors open between batches. For
 * each change, apply() either unlinks the file or passes a descriptor from open_file() to
 * write_at(). The map and the queue of open names must stay in step, so both change together in
 * open_file() and close_file(), under the lock apply() holds.
 */
#include "net/RecordFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

bool RecordFileWriter::write_at(int fd, std::string_view text, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        // After a short write the rest continues at the matching place: 4 of 10 bytes written at
        // offset 100 leave 6 for offset 104.
        const ssize_t written =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

RecordFileWriter::RecordFileWriter(std::string directory, std::size_t max_open_files)
    : directory_(std::move(directory)), max_open_files_(std::max<std::size_t>(1, max_open_files)) {}

RecordFileWriter::~RecordFileWriter() {
    for (const auto& [name, fd] : open_) ::close(fd);
}

int RecordFileWriter::open_file(const std::string& name) {
    // A hit leaves the queue as it is, so eviction follows the order of opening, not of use.
    if (const auto found = open_.find(name); found != open_.end()) return found->second;
    const std::string path = (std::filesystem::path(directory_) / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (open_.size() >= max_open_files_ && !open_order_.empty()) {
        // Must be a copy: close_file() erases the queue element while still using the name.
        const std::string oldest = open_order_.front();
        close_file(oldest);
    }
    open_order_.push_back(name);
    open_.emplace(name, fd);
    return fd;
}

void RecordFileWriter::close_file(const std::string& name) {
    const auto found = open_.find(name);
    if (found == open_.end()) return;
    ::close(found->second);
    open_.erase(found);
    open_order_.erase(std::find(open_order_.begin(), open_order_.end(), name));
}

bool RecordFileWriter::apply(const std::vector<Change>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool all = true;
    for (const Change& change : changes) {
        if (change.remove) {
            // A descriptor left open would send later writes of this name to the unlinked file.
            close_file(change.name);
            const std::string path = (std::filesystem::path(directory_) / change.name).string();
            // A file already gone counts as removed.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) all = false;
            continue;
        }
        const int fd = open_file(change.name);
        if (fd < 0 || !write_at(fd, change.text, change.offset)) {
            // The next write opens it afresh.
            close_file(change.name);
            all = false;
        }
    }
    return all;
}
