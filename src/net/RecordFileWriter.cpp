/*
 * Applies batches of file writes and removals, carrying what fails over to the next batch. apply()
 * replays the leftovers, then the new changes, passing each through make(), which uses a small
 * cache of open descriptors and records the reason for a failure. One mutex serialises whole
 * batches; a second, taken inside the first, guards only the summary that other threads read, so
 * they need not wait for disk work.
 */
#include "net/RecordFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_set>

bool RecordFileWriter::write_at(int fd, std::string_view text, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so one is supplied for make() to report.
        if (written == 0) errno = ENOSPC;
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

// Eviction goes by order of opening, not of last use. The new file is opened first, so a failed
// open evicts nothing, and the descriptors may briefly exceed the bound by one.
int RecordFileWriter::open_file(const std::string& name) {
    if (const auto found = open_.find(name); found != open_.end()) return found->second;
    const std::string path = (std::filesystem::path(directory_) / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (open_.size() >= max_open_files_ && !open_order_.empty()) {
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

bool RecordFileWriter::make(const Change& change) {
    if (change.remove) {
        close_file(change.name);
        const std::string path = (std::filesystem::path(directory_) / change.name).string();
        // A file already gone counts as removed.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    } else {
        const int fd = open_file(change.name);
        if (fd >= 0 && write_at(fd, change.text, change.offset)) return true;
        // The next try opens it afresh.
        const int error = errno;
        close_file(change.name);
        errno = error;
    }
    std::lock_guard<std::mutex> names(waiting_mutex_);
    last_error_ = change.name + ": " + std::strerror(errno);
    return false;
}

bool RecordFileWriter::apply(const std::vector<Change>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved out so that the loop can refill waiting_ while walking the old entries.
    std::vector<Change> earlier = std::move(waiting_);
    waiting_.clear();
    // A file one of whose changes failed takes no later change in this call: its writes land in
    // the order they were made, or wait together.
    std::unordered_set<std::string> blocked;
    const auto take = [&](const Change& change, bool owned, Change* own) {
        if (change.remove) {
            // A removal makes the writes still waiting for its file moot.
            std::erase_if(waiting_, [&](const Change& kept) { return kept.name == change.name; });
            // With its older writes dropped, the file can take changes again: after a failed write
            // to A, a removal of A and a new write to A are both tried.
            blocked.erase(change.name);
        }
        if (!blocked.count(change.name) && make(change)) return;
        blocked.insert(change.name);
        waiting_.push_back(owned ? std::move(*own) : change);
    };
    for (Change& change : earlier) take(change, true, &change);
    for (const Change& change : changes) take(change, false, nullptr);

    // Published once per batch, so during a call waiting() still answers from the previous one.
    std::lock_guard<std::mutex> names(waiting_mutex_);
    waiting_names_.clear();
    for (const Change& change : waiting_) ++waiting_names_[change.name];
    waiting_count_ = waiting_.size();
    return waiting_.empty();
}

bool RecordFileWriter::waiting(const std::string& name) const {
    if (waiting_count_.load() == 0) return false;
    std::lock_guard<std::mutex> names(waiting_mutex_);
    return waiting_names_.count(name) != 0;
}

// A later success does not clear the text; it is empty until something fails.
std::string RecordFileWriter::last_error() const {
    std::lock_guard<std::mutex> names(waiting_mutex_);
    return last_error_;
}
