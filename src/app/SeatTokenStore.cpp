/*
 * Turns a server, match code and seat number into a file path and keeps the seat's reconnect token
 * there as four lines of text. Resuming goes through claim(), which locks a seat first and only
 * then parses its file with load(). The lock sits in a separate ".lock" file because save()
 * replaces the seat file by rename, and a flock belongs to the opened file, not to its name. The
 * only state is the directory: without one, lookups come back empty and save() returns false.
 */
#include "app/SeatTokenStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {
// save() writes this as the first line and load() demands it unchanged, so altering it makes the
// seat files already on disk unreadable.
constexpr const char* HEADER = "kestrava-seat 1";
// A seat file is under a hundred bytes; a larger one is not ours.
constexpr std::streamsize MAX_FILE_BYTES = 4096;

// A file name made of the server, the code and the seat (p1 for 玩家1, p2 for 玩家2): letters,
// digits, '.', '-' kept, anything else '_'.
std::string file_name(const std::string& server, const std::string& code, int seat) {
    std::string name;
    // Works byte by byte: server "host:7000", code "AB12" and seat 0 give
    // "host_7000-AB12-p1.seat". A '/' becomes '_' too, so the result stays one path component.
    for (char c : server + "-" + code + "-p" + std::to_string(seat + 1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        name += plain ? c : '_';
    }
    return name + ".seat";
}

// write() may accept only part of the text, so the loop continues from `done`: if 40 of 90 bytes
// were taken, the next call offers the remaining 50.
bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // Zero counts as failure as well; otherwise a descriptor that accepts nothing would keep
        // the loop running.
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}
}  // namespace

SeatTokenStore::SeatTokenStore(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)) {}

SeatTokenStore SeatTokenStore::from_environment() {
    const char* state_home = std::getenv("XDG_STATE_HOME");
    // Only an absolute path counts, so an unset, empty or relative value falls through to HOME.
    if (state_home && state_home[0] == '/')
        return SeatTokenStore(std::filesystem::path(state_home) / "kestrava");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return SeatTokenStore(std::filesystem::path(home) / ".local" / "state" / "kestrava");
    return SeatTokenStore(std::nullopt);
}

std::optional<std::filesystem::path> SeatTokenStore::file_for(const std::string& server,
                                                              const std::string& code, int seat) const {
    if (!directory_) return std::nullopt;
    return *directory_ / file_name(server, code, seat);
}

std::optional<SeatTokenStore::Seat> SeatTokenStore::load(const std::string& server, const std::string& code,
                                                         int wanted) const {
    const std::optional<std::filesystem::path> path = file_for(server, code, wanted);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(MAX_FILE_BYTES) + 1, '\0');
    // Asks for one byte more than the limit to tell a full file from an oversized one: 4096 bytes
    // pass, 4097 are refused. A shorter file sets the stream's fail state, which is expected here;
    // gcount() says how much arrived.
    in.read(text.data(), MAX_FILE_BYTES + 1);
    if (in.gcount() > MAX_FILE_BYTES) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::istringstream lines(text);
    std::string header, code_word, code_value, seat_word, token_word;
    Seat seat;
    if (!std::getline(lines, header) || header != HEADER) return std::nullopt;
    // Extraction splits at any whitespace and fails when a field is missing or the seat is not a
    // number. Text after the token is not looked at.
    if (!(lines >> code_word >> code_value >> seat_word >> seat.seat >> token_word >> seat.token))
        return std::nullopt;
    // The code is compared with the one inside the file because file_name() can map two codes to
    // one name: "A/B" and "A_B" both become "A_B".
    if (code_word != "code" || code_value != code || seat_word != "seat" || token_word != "token")
        return std::nullopt;
    if (seat.seat != wanted || seat.token.empty()) return std::nullopt;
    return seat;
}

std::optional<SeatTokenStore::Claim> SeatTokenStore::claim(const std::string& server,
                                                           const std::string& code) const {
    for (int seat = 0; seat < 2; ++seat) {
        const std::optional<std::filesystem::path> path = file_for(server, code, seat);
        std::error_code missing;
        // Checked before hold(), which would otherwise create the directory and a lock file for a
        // seat that was never kept. An error while looking counts as absent instead of throwing.
        if (!path || !std::filesystem::exists(*path, missing)) continue;
        // The lock belongs to this pass of the loop: it moves into the Claim when the seat loads,
        // and otherwise its destructor releases it before the next seat is tried.
        SeatLock lock = hold(server, code, seat);
        if (!lock.held()) continue;  // a running client sits in this seat
        // Read under the lock: the holder that let it go may have just forgotten the seat.
        if (std::optional<Seat> kept = load(server, code, seat)) return Claim{*kept, std::move(lock)};
    }
    return std::nullopt;
}

SeatLock SeatTokenStore::hold(const std::string& server, const std::string& code, int seat) const {
    const std::optional<std::filesystem::path> path = file_for(server, code, seat);
    std::string error;
    // The directory must exist first, since try_take() creates the lock file but not its parents.
    // The error text is dropped: the caller sees only an empty lock.
    if (!path || !make_directory(error)) return SeatLock();
    return SeatLock::try_take(path->string() + ".lock");
}

bool SeatTokenStore::make_directory(std::string& error) const {
    if (!directory_) {
        error = "没有可以保存重连凭据的目录（未设置 HOME）";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(*directory_, made);
    // A directory that already exists is not an error, so repeated calls pass through here.
    if (made) {
        error = "无法创建目录 " + directory_->string() + ": " + made.message();
        return false;
    }
    ::chmod(directory_->c_str(), 0700);
    return true;
}

bool SeatTokenStore::save(const std::string& server, const std::string& code, const Seat& seat,
                          std::string& error) const {
    // claim() looks at seats 0 and 1 only, so a seat kept under another number would not be found
    // again.
    if (seat.seat != 0 && seat.seat != 1) {
        error = "无效的座位 " + std::to_string(seat.seat);
        return false;
    }
    const std::optional<std::filesystem::path> path = file_for(server, code, seat.seat);
    if (!path || !make_directory(error)) return false;
    // Lies beside the final file because rename() cannot cross file systems.
    const std::filesystem::path temporary = path->string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "无法写入 " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = std::string(HEADER) + "\ncode " + code + "\nseat " + std::to_string(seat.seat) +
                             "\ntoken " + seat.token + "\n";
    // A file left from an interrupted write may carry other bits: the token is for this user only.
    bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // Taken before close(), which may set errno itself.
    const int failure = written ? 0 : errno;
    ::close(fd);
    // Renaming only after a successful fsync() keeps the old file in place until the new content
    // is on the disk.
    if (written && ::rename(temporary.c_str(), path->c_str()) != 0) written = false;
    if (!written) {
        error = "无法保存重连凭据 " + path->string() + ": " + std::strerror(failure != 0 ? failure : errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Flushing the directory makes the rename itself last through a crash. Failing here does not
    // fail the save, as the new file is already in place.
    const int directory = ::open(directory_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

void SeatTokenStore::forget(const std::string& server, const std::string& code, int seat) const {
    const std::optional<std::filesystem::path> path = file_for(server, code, seat);
    if (!path) return;
    // The seat file first: a process that takes the lock file's lock in between finds no seat.
    ::unlink(path->c_str());
    ::unlink((path->string() + ".lock").c_str());
}
