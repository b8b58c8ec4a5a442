#include "net/RecordStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {
constexpr const char* JOURNAL_PREFIX = "journal-";
constexpr const char* JOURNAL_SUFFIX = ".log";

bool write_all(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

int default_sync(int fd) {
    return ::fdatasync(fd);
}

// A name the store writes: a plain file name of the directory, never a path out of it.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
               ch == '-' || ch == '.' || ch == '_';
    });
}

bool sync_path(const std::string& path, const RecordStore::SyncFunction& sync, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT && !directory;  // a file removed since needs no sync
    const bool synced = directory ? ::fsync(fd) == 0 : sync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

RecordStore::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

bool RecordStore::Batch::sync_journal(std::string* why) const {
    const SyncFunction& sync = sync_ ? sync_ : SyncFunction(default_sync);
    for (const auto& journal : journals_) {
        if (sync(journal->fd) == 0) continue;
        if (why) *why = std::strerror(errno);
        return false;
    }
    return true;
}

bool RecordStore::Batch::write_files() const {
    if (!writer_) return true;
    return writer_->apply(changes_ ? *changes_ : std::vector<RecordFileWriter::Change>{});
}

bool RecordStore::Batch::retirable() const {
    return !writer_ || writer_->waiting_count() == 0;
}

bool RecordStore::Batch::retire() const {
    if (!retirable()) return false;
    const SyncFunction& sync = sync_ ? sync_ : SyncFunction(default_sync);
    for (const auto& retired : retired_) {
        // The old journal goes once every file it covers is on the disk by itself.
        for (const std::string& name : retired->files) {
            if (!sync_path((std::filesystem::path(directory_) / name).string(), sync, false)) return false;
        }
        if (!sync_path(directory_, sync, true)) return false;
        if (::unlink(retired->journal_path.c_str()) != 0 && errno != ENOENT) return false;
    }
    return true;
}

RecordStore::RecordStore(std::string directory, SyncFunction sync, std::uint64_t journal_limit)
    : directory_(std::move(directory)),
      sync_(sync ? std::move(sync) : SyncFunction(default_sync)),
      journal_limit_(journal_limit),
      writer_(std::make_shared<RecordFileWriter>(directory_, MAX_OPEN_FILES)) {}

// Changes no batch took, and those still waiting for their files, are tried once more (without
// a sync: the journal holds them), so that the files are whole after a clean stop; what still
// cannot be written stays in the journal for the next start.
RecordStore::~RecordStore() {
    if (!changes_.empty() || writer_->waiting_count() > 0) writer_->apply(changes_);
}

std::string RecordStore::journal_path() const {
    return (std::filesystem::path(directory_) /
            (JOURNAL_PREFIX + std::to_string(journal_number_) + JOURNAL_SUFFIX))
        .string();
}

bool RecordStore::open_journal(std::string& error) {
    ++journal_number_;
    const std::string path = journal_path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "无法创建日志文件 " + path;
        return false;
    }
    journal_ = std::make_shared<const Descriptor>(fd);
    journal_size_ = 0;
    journal_broken_ = false;
    covered_.clear();
    // The journal's own name must outlast a crash before anything relies on it.
    if (!sync_path(directory_, sync_, true)) {
        error = "无法同步目录 " + directory_;
        const int failure = errno;
        journal_.reset();
        ::unlink(path.c_str());
        errno = failure;
        return false;
    }
    return true;
}

void RecordStore::close_journal() {
    if (!journal_) return;
    closed_.push_back(journal_);
    auto retired = std::make_shared<Batch::Retired>();
    retired->journal_path = journal_path();
    retired->files.assign(covered_.begin(), covered_.end());
    retiring_.push_back(std::move(retired));
    journal_.reset();
    covered_.clear();
    // Whatever was written to it is synced by the next batch, which needs to be taken.
    dirty_ = true;
}

std::vector<std::string> RecordStore::recover() {
    std::vector<std::string> problems;
    if (journal_) return problems;
    std::map<std::uint64_t, std::string> journals;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, failure)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = JOURNAL_PREFIX;
        const std::string suffix = JOURNAL_SUFFIX;
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::uint64_t number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size() - suffix.size();
        const auto [end, status] = std::from_chars(first, last, number);
        if (status == std::errc() && end == last) journals[number] = entry.path().string();
    }
    std::set<std::string> touched;
    for (const auto& [number, path] : journals) {
        journal_number_ = std::max(journal_number_, number);
        const std::string text = read_file(path);
        std::size_t at = 0;
        // Entries: "w NAME OFFSET LENGTH\n" and LENGTH bytes, or "r NAME\n". An entry cut short
        // ends the journal: it was never synced, so nobody heard of it.
        while (at < text.size()) {
            const std::size_t line_end = text.find('\n', at);
            if (line_end == std::string::npos) break;
            std::istringstream line(text.substr(at, line_end - at));
            std::string kind, name;
            line >> kind >> name;
            if (!plain_name(name) || (kind != "w" && kind != "r")) {
                problems.push_back(path + ": 无法识别的日志项，其后的内容被忽略");
                break;
            }
            const std::string file = (std::filesystem::path(directory_) / name).string();
            if (kind == "r") {
                ::unlink(file.c_str());
                touched.erase(name);
                at = line_end + 1;
                continue;
            }
            long long offset = -1, length = -1;
            line >> offset >> length;
            if (!line || offset < 0 || length < 0) {
                problems.push_back(path + ": 无法识别的日志项，其后的内容被忽略");
                break;
            }
            const std::size_t body = line_end + 1;
            if (text.size() - body < static_cast<std::size_t>(length)) break;
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            struct stat status {};
            if (fd < 0 || ::fstat(fd, &status) != 0) {
                problems.push_back(file + ": 无法写回日志中的内容");
            } else if (status.st_size < offset + length &&
                       !RecordFileWriter::write_at(
                           fd, std::string_view(text).substr(body, static_cast<std::size_t>(length)),
                           static_cast<std::uint64_t>(offset))) {
                problems.push_back(file + ": 无法写回日志中的内容");
            }
            if (fd >= 0) ::close(fd);
            touched.insert(name);
            at = body + static_cast<std::size_t>(length);
        }
    }
    // Every file a journal covered is synced by itself before the journals go.
    bool synced = true;
    for (const std::string& name : touched)
        synced = sync_path((std::filesystem::path(directory_) / name).string(), sync_, false) && synced;
    synced = sync_path(directory_, sync_, true) && synced;
    if (!synced) {
        problems.push_back(directory_ + ": 无法同步日志覆盖的文件，日志保留");
    } else {
        for (const auto& [number, path] : journals) ::unlink(path.c_str());
    }
    std::string error;
    recovered_ = true;
    if (!open_journal(error)) problems.push_back(error);
    return problems;
}

void RecordStore::keep_for_retry(const std::string& name, std::uint64_t offset, std::string text) {
    if (!plain_name(name)) return;
    KnownFile& file = known_[name];
    if (file.batch == 0 && file.size == 0) known_order_.push_back(name);
    file.size = std::max(file.size, offset + text.size());
    file.batch = taken_ + 1;
    changes_.push_back(RecordFileWriter::Change{name, offset, std::move(text), false});
    dirty_ = true;
}

bool RecordStore::journal_write(std::string_view text) {
    // A store used without recover() first replays what an earlier run left.
    if (!recovered_) recover();
    // A journal a failed write left unusable is closed (its entries before that write stay good),
    // and a fresh one takes the next writes once one can be made; the batch that syncs the new
    // one syncs the old one first, so that a replay never finds a write without those before it.
    if (journal_broken_) close_journal();
    std::string error;
    if (!journal_ && !open_journal(error)) {
        refusals_ += 1;
        refusal_reason_ = std::strerror(errno);
        return false;
    }
    if (!write_all(journal_->fd, text)) {
        refusals_ += 1;
        refusal_reason_ = std::strerror(errno);
        // A part written would make a replay read the entries after it wrongly: it goes, or,
        // failing that, nothing more is written after it.
        if (::ftruncate(journal_->fd, static_cast<off_t>(journal_size_)) != 0) journal_broken_ = true;
        return false;
    }
    journal_size_ += text.size();
    dirty_ = true;
    ++writes_;
    return true;
}

RecordStore::KnownFile* RecordStore::known_file(const std::string& name) {
    if (const auto found = known_.find(name); found != known_.end()) return &found->second;
    KnownFile file;
    struct stat status {};
    const std::string path = (std::filesystem::path(directory_) / name).string();
    if (::stat(path.c_str(), &status) == 0) {
        file.size = static_cast<std::uint64_t>(status.st_size);
    } else if (errno != ENOENT) {
        return nullptr;
    }
    // Past the bound, forget the oldest sizes that no batch still to run depends on; a size that
    // one does stays (its file on the disk is not whole yet), so the bound is soft.
    for (std::size_t tries = known_order_.size(); known_.size() >= MAX_OPEN_FILES && tries > 0; --tries) {
        const std::string oldest = std::move(known_order_.front());
        known_order_.pop_front();
        const auto entry = known_.find(oldest);
        if (entry == known_.end()) continue;
        if (entry->second.batch > completed_ || writer_->waiting(oldest)) {
            known_order_.push_back(oldest);
        } else {
            known_.erase(entry);
        }
    }
    known_order_.push_back(name);
    return &known_.emplace(name, file).first->second;
}

bool RecordStore::append(const std::string& name, std::string_view text) {
    if (!plain_name(name)) return false;
    KnownFile* file = known_file(name);
    if (!file) return false;
    std::string entry =
        "w " + name + " " + std::to_string(file->size) + " " + std::to_string(text.size()) + "\n";
    entry.append(text);
    if (!journal_write(entry)) return false;
    changes_.push_back(RecordFileWriter::Change{name, file->size, std::string(text), false});
    file->size += text.size();
    file->batch = taken_ + 1;
    covered_.insert(name);
    return true;
}

void RecordStore::remove(const std::string& name) {
    if (!plain_name(name)) return;
    if (!journal_write("r " + name + "\n")) return;
    covered_.erase(name);
    changes_.push_back(RecordFileWriter::Change{name, 0, {}, true});
    // Its next write (none is expected) starts a new file.
    KnownFile& file = known_[name];
    if (file.batch == 0) known_order_.push_back(name);
    file.size = 0;
    file.batch = taken_ + 1;
}

void RecordStore::completed(std::uint64_t number) {
    completed_ = std::max(completed_, number);
}

bool RecordStore::settled(const std::string& name) const {
    if (writer_->waiting(name)) return false;
    const auto found = known_.find(name);
    return found == known_.end() || found->second.batch <= completed_;
}

RecordStore::Batch RecordStore::take() {
    Batch batch;
    ++taken_;
    if (!dirty_) return batch;
    dirty_ = false;
    // A full journal is closed: this batch syncs and retires it, the next writes go to a fresh one.
    const bool full = journal_ && journal_size_ > journal_limit_;
    if (full) close_journal();
    batch.journals_ = std::move(closed_);
    closed_.clear();
    if (journal_) batch.journals_.push_back(journal_);
    batch.retired_ = std::move(retiring_);
    retiring_.clear();
    batch.changes_ = std::make_shared<const std::vector<RecordFileWriter::Change>>(std::move(changes_));
    changes_.clear();
    batch.writer_ = writer_;
    batch.directory_ = directory_;
    batch.sync_ = sync_;
    dirty_ = false;  // closing the full journal asked for a batch: this one
    if (full) {
        std::string error;
        open_journal(error);  // failing that, the next write tries again
    }
    return batch;
}

RecordStore::Batch RecordStore::take_retry() {
    Batch batch;
    batch.writer_ = writer_;
    return batch;
}
