// The player's kept settings: the text form read back as written, the store's file found from the
// environment, damaged files set aside with one line, and the atomic write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/SettingsKeeper.h"
#include "app/SettingsStore.h"
#include "app/UserSettings.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so two reads can be compared byte for byte. A file that cannot be opened gives
// an empty string, not a failure.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The music switch and volume differ from the defaults (on, 0.6), so a load that fell back to the
// defaults would show. The window's width and height are set together because parse refuses a
// width without a height.
UserSettings changed_settings() {
    UserSettings settings;
    settings.music_on = false;
    settings.music_volume = 0.3;
    settings.effect_volume = 0.0;
    settings.difficulty = Difficulty::Hard;
    settings.window_width = 900;
    settings.window_height = 600;
    settings.fullscreen = true;
    settings.last_server = "play.example.org:7070";
    return settings;
}

// Counts line ends, not pieces of text: a message without its closing '\n' counts 0. A test that
// expects 1 therefore also checks that the line was ended.
std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

TEST(UserSettings, TextFormReadsBackAsWritten) {
    for (const UserSettings& settings : {UserSettings{}, changed_settings()}) {
        std::string error;
        // parse gives no value when it refuses a text, so the ASSERT must come before the
        // dereference.
        const std::optional<UserSettings> back = UserSettings::parse(settings.to_text(), error);
        ASSERT_TRUE(back) << error << "\n" << settings.to_text();
        EXPECT_EQ(*back, settings) << settings.to_text();
    }
}

TEST(UserSettings, AcceptsCommentsSpacingLineEndsAndMissingKeys) {
    struct Case {
        const char* text;
        std::function<bool(const UserSettings&)> holds;
    };
    // Each row checks just the keys it is about. The volumes 1 and 0 are taken where the next test
    // has 1.5 and -0.1 refused, and a window width of 200 where 199 is refused. The third text has
    // no line end after its last line.
    const Case cases[] = {
        {"version = 1\n", [](const UserSettings& s) { return s == UserSettings{}; }},
        {"# mine\n\n  version=1  \r\nmusic=off\r\n", [](const UserSettings& s) { return !s.music_on; }},
        {"version = 1\nmusic_volume = 1\neffect_volume = 0",
         [](const UserSettings& s) { return s.music_volume == 1.0 && s.effect_volume == 0.0 && s.music_on; }},
        {"version = 1\nlast_server =\n", [](const UserSettings& s) { return s.last_server.empty(); }},
        {"version = 1\nlast_server = [::1]:7070\n",
         [](const UserSettings& s) { return s.last_server == "[::1]:7070"; }},
        {"version = 1\ndifficulty = easy\nwindow_width = 200\nwindow_height = 16384\n",
         [](const UserSettings& s) {
             return s.difficulty == Difficulty::Easy && s.window_width == 200 && s.window_height == 16384;
         }},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<UserSettings> settings = UserSettings::parse(c.text, error);
        ASSERT_TRUE(settings) << c.text << ": " << error;
        EXPECT_TRUE(c.holds(*settings)) << c.text;
    }
}

// One bad line refuses the whole text, whatever good lines stand around it. The reason must be
// given and hold no line break, so that it fits into a one-line report.
TEST(UserSettings, RefusesForeignTextsAndValuesOutOfRange) {
    // Some of these fail though each line is good by itself: the version after another key, a
    // width without its height, a key given twice. The height 99999999999 does not fit in 32 bits,
    // so a number too large to hold must be refused, not wrapped.
    const char* texts[] = {
        "",
        "[General]\nvolume=3\n",
        "music = on\nversion = 1\n",
        "version = 2\nmusic = on\n",
        "version = 1\nmusic = maybe\n",
        "version = 1\nmusic_volume = 1.5\n",
        "version = 1\nmusic_volume = -0.1\n",
        "version = 1\neffect_volume = nan\n",
        "version = 1\nmusic_volume = 0.5x\n",
        "version = 1\ndifficulty = impossible\n",
        "version = 1\nwindow_width = 199\nwindow_height = 600\n",
        "version = 1\nwindow_width = 900\nwindow_height = 99999999999\n",
        "version = 1\nwindow_width = 900\n",
        "version = 1\nfullscreen = 1\n",
        "version = 1\nlast_server = two words\n",
        "version = 1\nmusic = on\nmusic = off\n",
        "version = 1\ncolour = blue\n",
        "version = 1\njust a line\n",
    };
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(UserSettings::parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::string error;
    // The address is a single word of 256 characters, so having no space in it is not enough to be
    // accepted.
    EXPECT_FALSE(UserSettings::parse("version = 1\nlast_server = " + std::string(256, 'a') + "\n", error));
}

// An absolute XDG_CONFIG_HOME wins; an unset, empty or relative one gives way to HOME's .config.
// With no usable HOME either, the store has no directory and keeps() is false.
TEST(SettingsStore, TheEnvironmentNamesTheDirectory) {
    struct Case {
        const char* config_home;  // nullptr: unset
        const char* home;
        std::optional<fs::path> directory;
    };
    const Case cases[] = {
        {"/cfg", "/home/p", fs::path("/cfg/kestrava")},
        {nullptr, "/home/p", fs::path("/home/p/.config/kestrava")},
        {"relative/cfg", "/home/p", fs::path("/home/p/.config/kestrava")},
        {"", "/home/p", fs::path("/home/p/.config/kestrava")},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
    };
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied into strings at once: the pointers from getenv may no longer hold the old values
    // after setenv or unsetenv.
    const std::optional<std::string> old_config =
        saved_config ? std::optional<std::string>(saved_config) : std::nullopt;
    const std::optional<std::string> old_home =
        saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
    // Unset and empty are different inputs here, so nullptr removes the variable instead of
    // setting it to "".
    auto put = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        put("XDG_CONFIG_HOME", c.config_home);
        put("HOME", c.home);
        const SettingsStore store = SettingsStore::from_environment();
        EXPECT_EQ(store.directory(), c.directory) << (c.config_home ? c.config_home : "(unset)");
        EXPECT_EQ(store.keeps(), c.directory.has_value());
    }
    // The environment belongs to the whole process, so later tests need the old values back. The
    // loop above uses EXPECT only, so a failed row does not return before this point.
    put("XDG_CONFIG_HOME", old_config ? old_config->c_str() : nullptr);
    put("HOME", old_home ? old_home->c_str() : nullptr);
}

// Both the config and the kestrava level are missing at first, so save has to make the whole path.
TEST(SettingsStore, SavesIntoANewDirectoryAndLoadsBack) {
    TempDir dir;
    const SettingsStore store(dir.path() / "config" / "kestrava");
    std::ostringstream errors;
    EXPECT_EQ(store.load(errors), UserSettings{});  // nothing kept yet: the defaults, silently
    std::string error;
    ASSERT_TRUE(store.save(changed_settings(), error)) << error;
    EXPECT_EQ(store.load(errors), changed_settings());
    EXPECT_EQ(errors.str(), "");
    // Only the settings file is left in the directory: no temporary file.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*store.directory())) ++entries;
    EXPECT_EQ(entries, 1);
}

// Saving without a directory counts as success: having nowhere to keep settings is no error to
// report.
TEST(SettingsStore, WithoutADirectoryNothingIsReadOrWritten) {
    const SettingsStore store(std::nullopt);
    std::ostringstream errors;
    EXPECT_EQ(store.load(errors), UserSettings{});
    std::string error;
    EXPECT_TRUE(store.save(changed_settings(), error));
    EXPECT_EQ(errors.str(), "");
    EXPECT_FALSE(store.file());
}

// Whatever lies where the settings file should be, when it cannot be read as settings: the
// defaults, one line on the error stream naming the file, and the thing renamed to FILE.bad.
TEST(SettingsStore, DamagedFilesAreSetAsideWithOneLine) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> make;
    };
    // The last three rows are not regular files. Opening a pipe for reading would normally wait
    // for a writer, so a load that simply opened it would hang the test. The directory has
    // something inside, so it can be renamed but not removed as an empty one.
    const Case cases[] = {
        {"garbage", [](const fs::path& f) { write_bytes(f, "this is not a settings file\n"); }},
        {"binary",
         [](const fs::path& f) { write_bytes(f, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); }},
        {"huge",
         [](const fs::path& f) {
             // Apart from its length this is a good text, a version and one comment line. It is 12
             // + MAX_FILE_BYTES + 1 bytes long, 13 over the limit, so only the size can refuse it.
             write_bytes(f, "version = 1\n" + std::string(SettingsStore::MAX_FILE_BYTES, '#') + "\n");
         }},
        {"wrong version", [](const fs::path& f) { write_bytes(f, "version = 99\nmusic = on\n"); }},
        {"out of range", [](const fs::path& f) { write_bytes(f, "version = 1\nmusic_volume = 7\n"); }},
        {"empty", [](const fs::path& f) { write_bytes(f, ""); }},
        {"directory in the way", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"unreadable (dangling link)",
         [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone", f); }},
        {"named pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each row, so one row's .bad file is never in the way of the next.
        TempDir dir;
        const SettingsStore store(dir.path());
        const fs::path file = *store.file();
        c.make(file);
        std::ostringstream errors;
        EXPECT_EQ(store.load(errors), UserSettings{});
        EXPECT_EQ(line_count(errors.str()), 1u) << errors.str();
        // rfind with position 0 finds a match only at the very start, so this asks how the message
        // begins.
        EXPECT_EQ(errors.str().rfind("KESTRAVA: 设置文件 " + file.string(), 0), 0u) << errors.str();
        EXPECT_NE(errors.str().find(".bad"), std::string::npos) << errors.str();
        // symlink_status looks at the link itself. Plain exists would follow the dangling link and
        // call it absent both before and after the rename.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "not set aside";
        EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(file.string() + ".bad"))));
        // The next save writes a good file in its place, which then loads silently.
        std::string error;
        ASSERT_TRUE(store.save(changed_settings(), error)) << error;
        std::ostringstream again;
        EXPECT_EQ(store.load(again), changed_settings());
        EXPECT_EQ(again.str(), "");
    }
}

TEST(SettingsStore, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const SettingsStore store(dir.path());
    std::string error;
    ASSERT_TRUE(store.save(changed_settings(), error)) << error;
    const std::string before = slurp(*store.file());

    // A file size limit below the settings' size makes the write itself fail part way (EFBIG).
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return its error to save.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard one stays, so the test may raise the soft limit
    // again without privileges.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // These settings differ from the saved ones, so even a partly replaced file would not compare
    // equal to the old bytes.
    UserSettings other;
    other.last_server = "elsewhere.example:1";
    const bool saved = store.save(other, error);
    // The limit holds for every file the process writes, test output sent to a file included, so
    // it is lifted before the first check can print.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_NE(error.find(store.file()->string()), std::string::npos) << error;
    EXPECT_EQ(slurp(*store.file()), before);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

TEST(SettingsStore, ASettingsDirectoryThatCannotBeMadeIsReported) {
    TempDir dir;
    write_bytes(dir.path() / "config", "a file where the directory should be");
    // The path leads through a regular file, so the directory cannot be created, whatever the
    // user's rights.
    const SettingsStore store(dir.path() / "config" / "kestrava");
    std::string error;
    EXPECT_FALSE(store.save(UserSettings{}, error));
    EXPECT_NE(error.find("config"), std::string::npos) << error;
}

// A change counts as pending only when it alters a value, and write_now leaves the disk alone when
// nothing is pending. The inner block ends the first keeper's life, so the load after it sees what
// its destructor wrote.
TEST(SettingsKeeper, WritesOnlyChangesAndReportsAFailedWriteOnce) {
    TempDir dir;
    const SettingsStore store(dir.path() / "kestrava");
    std::ostringstream errors;
    {
        SettingsKeeper keeper(store, UserSettings{}, errors);
        keeper.change([](UserSettings& s) { s.music_volume = 0.6; });  // the value it already has
        EXPECT_FALSE(keeper.pending());
        keeper.write_now();
        EXPECT_FALSE(fs::exists(*store.file())) << "an unchanged setting was written";
        keeper.change([](UserSettings& s) { s.difficulty = Difficulty::Easy; });
        EXPECT_TRUE(keeper.pending());
    }  // the keeper writes what is pending when it ends
    EXPECT_EQ(store.load(errors).difficulty, Difficulty::Easy);
    EXPECT_EQ(errors.str(), "");

    write_bytes(dir.path() / "blocked", "a file where the directory should be");
    // errors was checked to be empty just above, so the line counted below comes from this keeper.
    // The directory and the stream are declared before it and so outlive its destructor.
    SettingsKeeper blocked(SettingsStore(dir.path() / "blocked" / "kestrava"), UserSettings{}, errors);
    // Each volume differs from the one before, so each round has something new to write and fails
    // again; still only one line may be printed.
    for (double volume : {0.1, 0.2, 0.3}) {
        blocked.change([volume](UserSettings& s) { s.effect_volume = volume; });
        blocked.write_now();
    }
    EXPECT_EQ(line_count(errors.str()), 1u) << errors.str();
    EXPECT_EQ(errors.str().rfind("KESTRAVA: ", 0), 0u) << errors.str();
}

}  // namespace
