#include "net/RecordStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "match/LineChain.h"
#include "net/DurableFile.h"

namespace {
constexpr const char* JOURNAL_PREFIX = "journal-";
constexpr const char* JOURNAL_SUFFIX = ".log";
// The first line of a journal whose entries carry checksums; a journal without it (an earlier
// server's) is read without them.
constexpr const char* JOURNAL_FORMAT = "kestrava-journal 2";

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

// True when `fd` holds exactly `text` at `offset`.
bool holds_at(int fd, std::string_view text, std::uint64_t offset) {
    std::string held(text.size(), '\0');
    std::size_t done = 0;
    while (done < held.size()) {
        const ssize_t got =
            ::pread(fd, held.data() + done, held.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return held == text;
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

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// The fields of an entry's first line, split at single spaces.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (fields.size() < 8) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(
            line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
        if (space == std::string_view::npos) break;
        at = space + 1;
    }
    return fields;
}

bool number_field(std::string_view field, std::uint64_t& value) {
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && status == std::errc() && end == field.data() + field.size();
}

// Eight lower-case hex digits, as LineChain::hex writes them.
bool hex_field(std::string_view field, std::uint32_t& value) {
    if (field.size() != 8) return false;
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return status == std::errc() && end == field.data() + field.size() && LineChain::hex(value) == field;
}

// An entry's first line: "w NAME OFFSET LENGTH" or "r NAME", and in a checked journal the body's
// CRC-32C (after "w ...") and then the CRC-32C of the line before it. False when it is not one.
bool parse_entry_head(std::string_view line, bool checked, RecordStore::JournalEntry& entry,
                      std::uint32_t& body_crc) {
    std::vector<std::string_view> fields = fields_of(line);
    if (fields.empty() || (fields[0] != "w" && fields[0] != "r")) return false;
    const bool write = fields[0] == "w";
    if (fields.size() != (write ? 4u : 2u) + (checked ? (write ? 2u : 1u) : 0u)) return false;
    if (checked) {
        const std::string_view own = fields.back();
        const std::string_view before = line.substr(0, line.size() - own.size() - 1);
        if (own != LineChain::hex(LineChain::crc32c(before))) return false;
    }
    if (!plain_name(fields[1])) return false;
    entry.kind = fields[0][0];
    entry.name = std::string(fields[1]);
    if (!write) return true;
    if (!number_field(fields[2], entry.offset) || !number_field(fields[3], entry.length)) return false;
    if (checked && !hex_field(fields[4], body_crc)) return false;
    return true;
}

// Whether a whole checked entry starts at a line of `text` from `from` on: what failed before it
// is damage in the middle of the journal, not the end of its last write cut short.
bool whole_entry_after(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('\n', from); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        const std::size_t start = at + 1;
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return false;
        RecordStore::JournalEntry entry;
        std::uint32_t crc = 0;
        if (parse_entry_head(text.substr(start, end - start), true, entry, crc)) return true;
    }
    return false;
}
}  // namespace

RecordStore::EntryState RecordStore::read_entry(std::string_view text, std::size_t at, bool checked,
                                                JournalEntry& entry) {
    const std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) return EntryState::Torn;
    std::uint32_t body_crc = 0;
    if (!parse_entry_head(text.substr(at, line_end - at), checked, entry, body_crc))
        return !checked || whole_entry_after(text, at) ? EntryState::Damaged : EntryState::Torn;
    entry.body = line_end + 1;
    if (entry.kind == 'r') {
        entry.length = 0;
        entry.end = entry.body;
        return EntryState::Whole;
    }
    if (text.size() - entry.body < entry.length) return EntryState::Torn;
    entry.end = entry.body + static_cast<std::size_t>(entry.length);
    if (checked &&
        LineChain::crc32c(text.substr(entry.body, static_cast<std::size_t>(entry.length))) != body_crc)
        return whole_entry_after(text, entry.body) ? EntryState::Damaged : EntryState::Torn;
    return EntryState::Whole;
}

RecordStore::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

bool RecordStore::Batch::commit(std::string* why) const {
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
    // A fresh number: a journal that is there already (one kept from an earlier run) is never
    // written over.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
        ++journal_number_;
        fd = ::open(journal_path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    const std::string path = journal_path();
    if (fd < 0) {
        error = "无法创建日志文件 " + path + "（" + errno_text(errno) + "）";
        return false;
    }
    const std::string format = std::string(JOURNAL_FORMAT) + "\n";
    if (!write_all(fd, format)) {
        error = "无法写入日志文件 " + path + "（" + errno_text(errno) + "）";
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    journal_ = std::make_shared<const Descriptor>(fd);
    journal_size_ = format.size();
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
    if (recovered_) return problems;
    recovered_ = true;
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
    if (failure) problems.push_back(directory_ + ": 无法列出目录（" + failure.message() + "）");
    // Files a journal wrote to, to be synced; files it could not bring up to date, with why.
    std::set<std::string> touched;
    std::map<std::string, std::string> failed;
    // Journals from this number on stay: one of them holds something that is not in its file.
    std::uint64_t keep_from = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [number, path] : journals) {
        journal_number_ = std::max(journal_number_, number);
        // After a journal that could not be read whole, the later ones wait with it: their writes
        // come after what it holds.
        if (!unread_.empty()) continue;
        std::string text;
        std::string reason;
        if (!DurableFile::read(path, text, reason)) {
            problems.push_back(path + ": 无法读取（" + reason +
                               "）；日志保留，其中的内容未写回，读得到之前数据目录中的对局都不恢复");
            unread_ = path;
            keep_from = std::min(keep_from, number);
            continue;
        }
        const bool checked = text.rfind(std::string(JOURNAL_FORMAT) + "\n", 0) == 0;
        std::size_t at = checked ? std::strlen(JOURNAL_FORMAT) + 1 : 0;
        bool kept = false;
        while (at < text.size()) {
            JournalEntry entry;
            const EntryState state = read_entry(text, at, checked, entry);
            // The last batch's entries, cut short, were never synced: nobody heard of them.
            if (state == EntryState::Torn) break;
            if (state == EntryState::Damaged) {
                problems.push_back(path + ": 第 " + std::to_string(at) + " 字节处的日志项已损坏（" +
                                   (checked ? "校验不符" : "无法识别") +
                                   "），它和其后的内容未写回；日志保留，数据目录中的对局都不恢复");
                unread_ = path;
                kept = true;
                break;
            }
            at = entry.end;
            const std::string file = (std::filesystem::path(directory_) / entry.name).string();
            if (entry.kind == 'r') {
                if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
                    failed[entry.name] = "无法删除（" + errno_text(errno) + "）";
                    kept = true;
                } else {
                    failed.erase(entry.name);
                }
                touched.erase(entry.name);
                continue;
            }
            // A file that missed a write takes none after it: it would read as damaged.
            if (failed.count(entry.name)) continue;
            std::string problem;
            if (!write_back(file, entry, std::string_view(text).substr(entry.body, entry.length), problem)) {
                failed[entry.name] = problem;
                kept = true;
                continue;
            }
            touched.insert(entry.name);
        }
        if (kept) keep_from = std::min(keep_from, number);
    }
    for (const auto& [name, why] : failed) {
        problems.push_back((std::filesystem::path(directory_) / name).string() + ": " + why);
        untrusted_[name] = why;
    }
    // Every file a journal covered is synced by itself before the journals go.
    bool synced = true;
    for (const std::string& name : touched)
        synced = sync_path((std::filesystem::path(directory_) / name).string(), sync_, false) && synced;
    synced = sync_path(directory_, sync_, true) && synced;
    if (!synced) {
        problems.push_back(directory_ + ": 无法同步日志覆盖的文件，日志保留");
    } else {
        for (const auto& [number, path] : journals) {
            if (number < keep_from) ::unlink(path.c_str());
        }
        if (keep_from != std::numeric_limits<std::uint64_t>::max())
            problems.push_back(journals.at(keep_from) +
                               (journals.upper_bound(keep_from) != journals.end() ? " 及其后的日志" : "") +
                               "保留，下次启动时再写回");
    }
    std::string error;
    if (!open_journal(error)) problems.push_back(error);
    return problems;
}

bool RecordStore::write_back(const std::string& file, const JournalEntry& entry, std::string_view body,
                             std::string& problem) const {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            problem = "无法写回日志中的内容（" + errno_text(errno) + "）";
            return false;
        }
        status.st_size = 0;
        // A write after the start of a file that is gone cannot be written back: the file would
        // begin with a hole of zero bytes.
        if (entry.offset > 0) {
            problem = "文件不存在，日志中它第 " + std::to_string(entry.offset) +
                      " 字节起的内容无法写回（文件被删除？）";
            return false;
        }
    }
    if (status.st_mode != 0 && !S_ISREG(status.st_mode)) {
        problem = "无法写回日志中的内容（不是普通文件）";
        return false;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < entry.offset) {
        problem = "文件只有 " + std::to_string(size) + " 字节，日志中它第 " + std::to_string(entry.offset) +
                  " 字节起的内容接不上，无法写回（文件被截断？）";
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "无法写回日志中的内容（" + errno_text(errno) + "）";
        return false;
    }
    // A file long enough may still lack the bytes (a crash can leave a grown file with zeros or
    // stale data in its last blocks): what it holds there is compared, and written only if it differs.
    if (size >= entry.offset + entry.length && holds_at(fd, body, entry.offset)) {
        ::close(fd);
        return true;
    }
    errno = 0;
    const bool written = RecordFileWriter::write_at(fd, body, entry.offset);
    const int error = errno;
    ::close(fd);
    if (!written) {
        problem = "无法写回日志中的内容（" + (error ? errno_text(error) : std::string("写入未完成")) + "）";
        return false;
    }
    return true;
}

std::string RecordStore::untrusted(const std::string& name) const {
    if (const auto found = untrusted_.find(name); found != untrusted_.end())
        return (std::filesystem::path(directory_) / name).string() + ": " + found->second;
    if (!unread_.empty()) return unread_ + " 未能读完，其中可能有这个对局的操作";
    return {};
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
    std::string entry = "w " + name + " " + std::to_string(file->size) + " " + std::to_string(text.size()) +
                        " " + LineChain::hex(LineChain::crc32c(text));
    entry += " " + LineChain::hex(LineChain::crc32c(entry)) + "\n";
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
    const std::string entry = "r " + name;
    if (!journal_write(entry + " " + LineChain::hex(LineChain::crc32c(entry)) + "\n")) return;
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

std::shared_ptr<const MatchStore::Batch> RecordStore::take() {
    auto taken = std::make_shared<Batch>();
    Batch& batch = *taken;
    ++taken_;
    if (!dirty_) return taken;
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
    return taken;
}

std::shared_ptr<const MatchStore::Batch> RecordStore::take_retry() {
    auto batch = std::make_shared<Batch>();
    batch->writer_ = writer_;
    return batch;
}

std::string RecordStore::code_of_file(const std::string& name) {
    const std::string seats = ".seats";
    if (name.size() > seats.size() && name.compare(name.size() - seats.size(), seats.size(), seats) == 0)
        return name.substr(0, name.size() - seats.size());
    const std::string rec = ".rec";
    if (name.size() <= rec.size() || name.compare(name.size() - rec.size(), rec.size(), rec) != 0) return {};
    const std::string stem = name.substr(0, name.size() - rec.size());
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == stem.size() ||
        !std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dash) + 1, stem.end(),
                     [](char ch) { return ch >= '0' && ch <= '9'; }))
        return {};
    return stem.substr(0, dash);
}

std::vector<std::string> RecordStore::codes_to_restore() {
    std::set<std::string> codes;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, failure)) {
        const std::string code = code_of_file(entry.path().filename().string());
        if (!code.empty()) codes.insert(code);
    }
    return {codes.begin(), codes.end()};
}

std::vector<std::string> RecordStore::names_of(const std::string& code) {
    std::vector<std::string> names;
    // The highest game number among the match's records: every record of the directory whose
    // name starts with the code (a gap in the numbers does not hide a later game).
    int last = 0;
    std::error_code failure;
    const std::string prefix = code + "-";
    for (const auto& entry : std::filesystem::directory_iterator(directory_, failure)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".rec") continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (number.empty() || number.size() > 6 ||
            !std::all_of(number.begin(), number.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            continue;
        last = std::max(last, std::stoi(number));
    }
    for (int game = 1; game <= last; ++game) names.push_back(code + "-" + std::to_string(game) + ".rec");
    struct stat status {};
    const std::string seats = code + ".seats";
    if (::stat((std::filesystem::path(directory_) / seats).c_str(), &status) == 0) names.push_back(seats);
    return names;
}

bool RecordStore::read(const std::string& name, std::string& text, std::string& reason) {
    if (!plain_name(name)) {
        reason = "文件不存在";
        return false;
    }
    return DurableFile::read((std::filesystem::path(directory_) / name).string(), text, reason);
}
