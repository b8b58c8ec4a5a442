/*
 * Moves the settings file between disk and memory as one text, which UserSettings turns into
 * values and back. load() gives the defaults for a missing file, and also for one it cannot read
 * or parse, which it first tries to rename out of the way. save() writes a uniquely named
 * temporary file, flushes it and renames it, so a reader finds either the old file or the new one.
 * Without a directory, load() gives the defaults and save() reports success.
 */
#include "app/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace {
std::string system_error_text(int number) {
    return std::error_code(number, std::generic_category()).message();
}

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    // -1 means there is nothing to close. save() sets it after closing by hand, so the destructor
    // does not close a number that may by then belong to another file.
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

enum class ReadResult { Missing, Read, Bad };

// Reads the whole file at `path` into `text`. Missing when nothing at all lies there; Bad, with
// `why`, when something does but is no regular file of a bounded size that can be read.
ReadResult read_settings_file(const std::filesystem::path& path, std::string& text, std::string& why) {
    struct stat link_status {};
    // lstat() does not follow a link, so a symbolic link to nowhere counts as something lying
    // there: it passes here, fails to open and ends as Bad, not Missing.
    if (::lstat(path.c_str(), &link_status) != 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = system_error_text(errno);
        return ReadResult::Bad;
    }
    // Non-blocking, so a named pipe in its place cannot hold the start up.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        why = "无法读取（" + system_error_text(errno) + "）";
        return ReadResult::Bad;
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer is about the file that will be read
    // even if the path was replaced meanwhile. A directory can be opened for reading and is turned
    // away here.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "不是普通文件";
        return ReadResult::Bad;
    }
    if (static_cast<std::size_t>(status.st_size) > SettingsStore::MAX_FILE_BYTES) {
        why = "文件过大";
        return ReadResult::Bad;
    }
    // One byte beyond the limit shows an oversized file: 65536 bytes leave a byte free and pass,
    // 65537 fill the buffer and are refused.
    std::vector<char> buffer(SettingsStore::MAX_FILE_BYTES + 1);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(file.fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = "无法读取（" + system_error_text(errno) + "）";
            return ReadResult::Bad;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > SettingsStore::MAX_FILE_BYTES) {  // it grew while it was read
        why = "文件过大";
        return ReadResult::Bad;
    }
    text.assign(buffer.data(), filled);
    return ReadResult::Read;
}

// Repeats write() until the whole text is taken, since one call may accept only a part. False can
// come from a zero return too, which leaves errno untouched.
bool write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}
}  // namespace

SettingsStore::SettingsStore(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)) {}

SettingsStore SettingsStore::from_environment() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value is passed over in favour of HOME.
    if (config_home && config_home[0] == '/')
        return SettingsStore(std::filesystem::path(config_home) / "kestrava");
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return SettingsStore(std::filesystem::path(home) / ".config" / "kestrava");
    return SettingsStore(std::nullopt);
}

std::optional<std::filesystem::path> SettingsStore::file() const {
    if (!directory_) return std::nullopt;
    return *directory_ / FILE_NAME;
}

UserSettings SettingsStore::load(std::ostream& errors) const {
    if (!directory_) return UserSettings{};
    const std::filesystem::path path = *file();
    std::string text;
    std::string why;
    const ReadResult read = read_settings_file(path, text, why);
    if (read == ReadResult::Missing) return UserSettings{};
    if (read == ReadResult::Read) {
        // A failed parse() leaves its reason in `why` and falls through to the renaming below,
        // just as a Bad read does.
        if (std::optional<UserSettings> settings = UserSettings::parse(text, why)) return *settings;
    }
    // Set aside, not deleted: the player may want to see or mend it.
    std::filesystem::path aside = path;
    // "settings.conf" becomes "settings.conf.bad", replacing an earlier file of that name. Once it
    // is moved, the next start finds no file and uses the defaults without a message.
    aside += ".bad";
    std::string outcome = "已改名为 " + aside.string() + "，";
    if (::rename(path.c_str(), aside.c_str()) != 0)
        outcome = "无法改名为 " + aside.string() + "（" + system_error_text(errno) + "），";
    errors << "KESTRAVA: 设置文件 " << path.string() << " 无法使用（" << why << "），" << outcome
           << "使用默认设置\n";
    errors.flush();
    return UserSettings{};
}

bool SettingsStore::save(const UserSettings& settings, std::string& error) const {
    // Having nowhere to write is not a failure, so SettingsKeeper reports nothing.
    if (!directory_) return true;
    const std::filesystem::path path = *file();
    std::error_code made;
    std::filesystem::create_directories(*directory_, made);
    if (made) {
        error = "无法创建设置目录 " + directory_->string() + "（" + made.message() + "）";
        return false;
    }
    std::string temporary = (*directory_ / (std::string(FILE_NAME) + ".XXXXXX")).string();
    // mkostemp() replaces the X's inside `temporary`, which then holds the real name for the later
    // rename or unlink.
    FdCloser out{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (out.fd < 0) {
        error = "无法写入设置目录 " + directory_->string() + "（" + system_error_text(errno) + "）";
        return false;
    }
    ::fchmod(out.fd, 0644);
    const std::string text = settings.to_text();
    // Cleared so that a zero-byte write, which sets no errno, is reported as EIO and not as some
    // older error.
    errno = 0;
    int failure = 0;
    if (!write_all(out.fd, text) || ::fsync(out.fd) != 0) failure = errno != 0 ? errno : EIO;
    // close() can still report a write error, so it counts as a failure, but an earlier cause is
    // kept.
    if (::close(out.fd) != 0 && failure == 0) failure = errno;
    out.fd = -1;
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) {
        // The rename itself reaches the disk with the directory's own flush.
        FdCloser directory{::open(directory_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (directory.fd >= 0) ::fsync(directory.fd);
        return true;
    }
    ::unlink(temporary.c_str());
    error = "无法保存设置到 " + path.string() + "（" + system_error_text(failure) + "）";
    return false;
}
