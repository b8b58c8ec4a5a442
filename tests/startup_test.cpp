// Start-up: the log right after construction, the console, the opening deal, and the fallback
// of every asset (pictures, font, music, sound effects) over fixture trees the tests write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "app/AssetPaths.h"
#include "support/Fixtures.h"
#include "support/TestGame.h"
#include "view/CardCatalogue.h"

namespace fs = std::filesystem;

namespace {

// The log from the first entry equal to `first` onwards, or an empty list when there is none, so
// callers check the size before indexing.
std::vector<std::string> lines_from(const std::vector<std::string>& log, const std::string& first) {
    auto start = std::find(log.begin(), log.end(), first);
    return {start, log.end()};
}

// The last six log lines of a fresh game, the same with or without assets.
const std::vector<std::string> kOpeningTail = {
    "游戏初始化完成。",
    "当前玩家: 玩家1",
    "开始手牌置换阶段",
    "玩家1获得4张初始手牌(含总部)",
    "玩家2获得5张初始手牌(含总部)",
    "已向所有玩家发放初始手牌。",
};

// Eight lines are one for the music, one for the start time and the six of the tail; with no asset
// root the sound effects are not mentioned at all.
TEST(Startup, WithoutAssetsTheLogOpensWithTheMusicLineThenTheOpeningLines) {
    TestGame game;
    auto log = game.log();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "未找到背景音乐文件（assets/audio/bgm.*）");
    // The clock can't be predicted, so the form is checked here and the value is then compared
    // with the game's own start_time.
    EXPECT_TRUE(
        std::regex_match(log[1], std::regex("游戏开始时间: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}")))
        << log[1];
    EXPECT_EQ(log[1], "游戏开始时间: " + game->start_time);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), kOpeningTail);
    // Of the eight log lines only the last also reaches the console.
    EXPECT_EQ(game.console().text(), "已向所有玩家发放初始手牌。\n");
}

TEST(Startup, DealsFourAndFiveCardsWithTheHeadquartersFirst) {
    TestGame game;
    const SeatState& first = game.match().seat(0);
    const SeatState& second = game.match().seat(1);
    EXPECT_EQ(first.name, "玩家1");
    EXPECT_EQ(second.name, "玩家2");
    ASSERT_EQ(first.hand.size(), 4u);
    ASSERT_EQ(second.hand.size(), 5u);
    EXPECT_EQ(first.hand[0].kind, CardKind::Headquarters);
    EXPECT_EQ(second.hand[0].kind, CardKind::Headquarters);
    // The Headquarters do not come out of the 80-card deck: the hands take 3 and 4 cards from it,
    // which leaves 80 - 7 = 73.
    EXPECT_EQ(game.match().deck().size(), 73u);
    EXPECT_EQ(game.seat(), 0);
    EXPECT_EQ(game.match().phase(), MatchPhase::Mulligan);
    EXPECT_EQ(game->end_turn_btn_rect, (Rect{1050, 20, 130, 40}));
    EXPECT_EQ(game->confirm_mulligan_btn_rect, (Rect{1050, 740, 130, 40}));
    // Collects the kinds that can't be played, apart from the Headquarters, so a new kind of that
    // sort fails here until it is listed.
    std::set<std::string> passive;
    for (const CardKindInfo& row : CardKinds::all())
        if (!row.playable && row.kind != CardKind::Headquarters) passive.insert(row.name);
    EXPECT_EQ(passive, (std::set<std::string>{"抵抗", "阻断"}));
    EXPECT_FALSE(game->game_over());
    EXPECT_FALSE(game.match().winner().has_value());
}

TEST(Startup, TheDealTakesTheTopOfTheShuffledDeckInOrder) {
    // The same seed gives the same permutation of a sequence of 80, so shuffling the kinds' names
    // in composition order predicts the deck; the deck's top is its end.
    TestGame game(std::nullopt, 77);
    std::vector<std::string> expected;
    for (const auto& [name, count] : CardCatalogue::deck_composition())
        expected.insert(expected.end(), count, name);
    ASSERT_EQ(expected.size(), 80u);
    std::mt19937 generator(77);
    // This must stay the same generator and the same std::shuffle as the game's, with no draws in
    // between. The standard leaves the shuffle's exact result to the library, so the order is
    // computed here and not written down as fixed names.
    std::shuffle(expected.begin(), expected.end(), generator);

    const auto& first = game.match().seat(0).hand;
    const auto& second = game.match().seat(1).hand;
    // Slot 0 is the Headquarters, so dealt cards start at 1 and come off the end of the deck: 79,
    // 78, 77.
    EXPECT_EQ(first[1].name(), expected[79]);
    EXPECT_EQ(first[2].name(), expected[78]);
    EXPECT_EQ(first[3].name(), expected[77]);
    // The second seat continues where the first stopped, from expected[76] for i = 1 down to
    // expected[73] for i = 4. The remaining deck is then entries 0 to 72, still in order.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(second[i].name(), expected[77 - i]);
    const auto& deck = game.match().deck();
    for (std::size_t i = 0; i < deck.size(); ++i) EXPECT_EQ(deck[i].name(), expected[i]);
}

// Gives each test a temporary directory of its own and the paths of the asset tree inside it. The
// root does not exist until a test creates it or writes a file below it, so a test names exactly
// the assets it wants present.
class AssetTree : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path root() const { return dir.path() / "assets"; }
    fs::path audio(const std::string& file) const { return root() / "audio" / file; }
    fs::path card(const std::string& file) const { return root() / "cards" / file; }
    fs::path ui(const std::string& file) const { return root() / "ui" / file; }
    void copy_fixture(const std::string& fixture, const fs::path& target) {
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(KESTRAVA_TEST_FIXTURES) / fixture, target,
                      fs::copy_options::overwrite_existing);
    }
};

// An existing but empty root differs from no root: now each sound effect is looked for and
// reported by path.
TEST_F(AssetTree, RootWithoutAudioReportsEveryMissingFileWithItsPath) {
    fs::create_directories(root());
    TestGame game(root());
    auto log = game.log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "未找到背景音乐文件（assets/audio/bgm.*）");
    const char* files[] = {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[1 + i],
                  std::string("未找到音效文件: ") + files[i] + " (path: " + audio(files[i]).string() + ")");
    }
    // The music line is entry 0 and the four sound lines are 1 to 4. Entry 5 is skipped because
    // the start time, which varies, comes just before the tail.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 6, log.end()), kOpeningTail);
}

TEST_F(AssetTree, AllSoundsPresentLoadAndPlayInOrder) {
    copy_fixture("tone.ogg", audio("bgm.ogg"));
    for (const char* file : {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"}) write_wav(audio(file));
    TestGame game(root());
    auto log = game.log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "背景音乐已加载并播放。");
    EXPECT_EQ(log[1], "音效已加载: draw.wav");
    EXPECT_EQ(log[2], "音效已加载: play.wav");
    EXPECT_EQ(log[3], "音效已加载: victory.wav");
    EXPECT_EQ(log[4], "音效已加载: shuffle.wav");
    EXPECT_TRUE(Mix_PlayingMusic());
    for (const char* name : {"draw", "play", "victory", "shuffle"})
        EXPECT_NE(game->sfx[name], nullptr) << name;
    EXPECT_EQ(game->sfx.size(), 4u);
    // A volume of -1 only queries the chunk. MIX_MAX_VOLUME is 128, so 0.9 of it is 115.2, cut to
    // 115.
    EXPECT_EQ(Mix_VolumeChunk(game->sfx["draw"].get(), -1), static_cast<int>(0.9 * MIX_MAX_VOLUME));
    game->play_sfx("draw");
    game->play_sfx("no such effect");  // silently nothing
}

TEST_F(AssetTree, MusicCandidatesAreTakenByExistenceInTheirOrder) {
    // bgm.mp3 is chosen over background.ogg; a damaged bgm.ogg is chosen over a good bgm.mp3 and
    // then fails without falling back to the next candidate.
    copy_fixture("tone.mp3", audio("bgm.mp3"));
    copy_fixture("tone.ogg", audio("background.ogg"));
    {
        // The block ends the first game before the next one starts, so the second loads its music
        // from the changed tree.
        TestGame game(root());
        EXPECT_EQ(game.log()[0], "背景音乐已加载并播放。");
    }
    write_bytes(audio("bgm.ogg"), "OggS but not really an ogg stream");
    TestGame game(root());
    // The text after the prefix comes from the audio library, so only the prefix is compared.
    EXPECT_EQ(game.log()[0].rfind("背景音乐加载失败: ", 0), 0u) << game.log()[0];
    EXPECT_EQ(game->music, nullptr);
}

// Covers one good, one damaged, one empty and one absent file in a single run: a failure must not
// stop the files after it from being tried.
TEST_F(AssetTree, BrokenSoundEffectIsReportedAndStaysSilent) {
    write_wav(audio("draw.wav"));
    write_bytes(audio("play.wav"), "RIFF\x10\0\0\0WAVEjunk");
    write_bytes(audio("victory.wav"), "");
    TestGame game(root());
    // Starts at the first sound line, which makes the indices below independent of what the music
    // logged.
    auto log = lines_from(game.log(), "音效已加载: draw.wav");
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1].rfind("加载音效 play.wav 失败: ", 0), 0u) << log[1];
    EXPECT_EQ(log[2].rfind("加载音效 victory.wav 失败: ", 0), 0u) << log[2];
    EXPECT_EQ(log[3].rfind("未找到音效文件: shuffle.wav (path: ", 0), 0u) << log[3];
    EXPECT_EQ(game->sfx["play"], nullptr);
    EXPECT_EQ(game->sfx["victory"], nullptr);
    // Playing an effect whose chunk is null must do nothing and not crash.
    game->play_sfx("play");
}

TEST_F(AssetTree, AssetsThatIsAPlainFileCountsAsPresentAndEverythingFallsBack) {
    write_bytes(root(), "not a directory");
    TestGame game(root());
    // The root only has to exist; it is not required to be a directory. Each lookup below it then
    // fails by itself and takes its own fallback.
    EXPECT_TRUE(AssetPaths::assets_path.has_value());
    auto log = game.log();
    EXPECT_EQ(log[0], "未找到背景音乐文件（assets/audio/bgm.*）");
    EXPECT_EQ(log[1].rfind("未找到音效文件: draw.wav (path: ", 0), 0u);
    EXPECT_EQ(game->deck_image, nullptr);
    EXPECT_EQ(game->background_image, nullptr);
    // Every deck kind has an empty entry; no Obstacle and no Headquarters entry.
    EXPECT_EQ(game->card_image_cache.size(), 9u);
    EXPECT_FALSE(game->card_image_cache.contains("障碍"));
    EXPECT_FALSE(game->card_image_cache.contains("总部"));
    for (const auto& [name, picture] : game->card_image_cache) EXPECT_EQ(picture, nullptr) << name;
    EXPECT_NE(game->font, nullptr) << "the system font stands in for the missing font file";
}

TEST_F(AssetTree, CardPicturesAreSharedPerKindAndMissingOnesAreEmptyEntries) {
    write_png(card("弃牌.png"), 110, 150, Color{200, 10, 10});
    write_png(card("总部.png"), 110, 150, Color{10, 200, 10});
    // A file that exists but can't be decoded, unlike the kinds below that have no file at all.
    write_bytes(card("奇袭.png"), "garbage, not a PNG");
    write_png(ui("card_back.png"), 40, 60, Color{1, 2, 3});
    write_png(ui("background.png"), 64, 48, Color{9, 9, 9, 128});
    TestGame game(root());
    ASSERT_NE(game->cached_image("弃牌"), nullptr);
    // Checked with contains() as well, because a null from cached_image alone would not tell an
    // empty entry from a missing one.
    EXPECT_TRUE(game->card_image_cache.contains("奇袭"));
    EXPECT_EQ(game->cached_image("奇袭"), nullptr);
    EXPECT_TRUE(game->card_image_cache.contains("补给链"));
    // The Obstacle has no file here and gets no entry, while a deck kind without a file gets an
    // empty one.
    EXPECT_FALSE(game->card_image_cache.contains("障碍"));
    ASSERT_NE(game->cached_image("总部"), nullptr);
    // Compares pointers, not pixels: the card must refer to the cached surface itself.
    EXPECT_EQ(game->card_for(MatchCard{CardKind::Headquarters, false})->image, game->cached_image("总部"));
    // Goes through the whole undealt deck: Discard cards share the one cached picture and the
    // other kinds have none, including the kind with the damaged file.
    for (const auto& card : game.match().deck()) {
        EXPECT_EQ(game->card_for(card)->image,
                  card.kind == CardKind::Discard ? game->cached_image("弃牌") : nullptr)
            << card.name();
    }
    ASSERT_NE(game->card_back_image, nullptr);
    // 40 is the width of the file written above, so the picture was not scaled on loading.
    EXPECT_EQ(game->card_back_image->w, 40);
    ASSERT_NE(game->background_image, nullptr);
    // The file was written with alpha 128, so an opaque format shows that loading converted it.
    EXPECT_FALSE(SDL_ISPIXELFORMAT_ALPHA(game->background_image->format->format))
        << "the background is opaque";
    EXPECT_EQ(game->deck_image, nullptr);
}

// The reverse of the case above: with a file the Obstacle does get an entry, and the Headquarters
// without one get neither an entry nor a picture.
TEST_F(AssetTree, ObstaclePictureAndHeadquartersWithoutPicture) {
    write_png(card("障碍.png"), 20, 20, Color{0, 0, 255});
    TestGame game(root());
    EXPECT_NE(game->cached_image("障碍"), nullptr);
    EXPECT_FALSE(game->card_image_cache.contains("总部"));
    EXPECT_EQ(game->card_for(MatchCard{CardKind::Headquarters, false})->image, nullptr);
}

TEST_F(AssetTree, AFontFileThatIsNoFontFallsBackToTheSystemFont) {
    write_bytes(root() / "NotoSansSC-VariableFont_wght.ttf", "this is a text file, not a font");
    TestGame game(root());
    ASSERT_NE(game->font, nullptr);
    EXPECT_EQ(TTF_FontHeight(game->font.get()) < TTF_FontHeight(game->victory_font.get()), true);
    // Having some font is not enough; the fallback must contain the Chinese glyphs the game
    // writes.
    EXPECT_TRUE(TTF_GlyphIsProvided32(game->small_font.get(), U'玩'));
}

// Standard error of the process while the object lives, read back with text().
class CapturedStderr {
  public:
    // Works on descriptor 2 and not on the stream, so output that libraries write there directly
    // is caught too. Flushing first sends text already buffered to the real standard error, not
    // into the capture.
    CapturedStderr() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    // Standard error must point back to its old target before the temporary file is closed.
    ~CapturedStderr() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture, so later output is not included. The duplicated descriptor shares its file
    // position with file_, which stands at the end after writing, hence the rewind. A second call
    // reads the same text again.
    std::string text() {
        restore();
        std::rewind(file_);
        std::string out;
        // `c` is an int so that EOF stays distinct from the byte 0xFF.
        for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
        return out;
    }

  private:
    // Runs once: saved_ becomes -1, so the destructor does nothing more after text(). The flush
    // comes while descriptor 2 still points at the file, or the last buffered output would miss
    // the capture.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

TEST(Startup, WithoutAChineseFontOneLineNamesThePackageAndTheGameRuns) {
    // Fontconfig is pointed at a configuration of its own: no font at all, or DejaVu alone (which
    // has no Chinese). Each lookup reads the configuration anew.
    TempDir dir;
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    std::vector<fs::path> font_dirs = {dir.path() / "empty"};
    // DejaVu is tried only where it is installed; the empty directory is always tried.
    if (fs::exists(dejavu)) font_dirs.push_back(dejavu);
    fs::create_directories(dir.path() / "empty");
    for (const fs::path& fonts : font_dirs) {
        const fs::path conf = dir.path() / "fonts.conf";
        write_bytes(conf, "<?xml version=\"1.0\"?><fontconfig><dir>" + fonts.string() + "</dir><cachedir>" +
                              (dir.path() / "cache").string() + "</cachedir></fontconfig>");
        const char* previous = std::getenv("FONTCONFIG_FILE");
        // Copied because setenv may invalidate the pointer from getenv; afterwards `previous` only
        // tells whether the variable was set.
        const std::string saved = previous ? previous : "";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        // Must exist before the game, whose start-up does the font lookup.
        CapturedStderr err;
        {
            TestGame game(std::nullopt);
            game.skip_mulligan();
            // Drawing a frame past the mulligan shows that the game still runs and that it adds no
            // second message.
            game->draw();
        }
        const std::string text = err.text();
        // Undone on each pass, since the last check of this test needs the system's own font
        // configuration.
        if (previous)
            setenv("FONTCONFIG_FILE", saved.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        // Counting line ends requires exactly one message, however many font sizes are opened.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << fonts << ": " << text;
        EXPECT_EQ(text.rfind("KESTRAVA: ", 0), 0u) << text;
        EXPECT_NE(text.find("fonts-wqy-microhei"), std::string::npos) << text;
    }
    // With the system's fonts, nothing is said.
    CapturedStderr err;
    { TestGame game(std::nullopt); }
    EXPECT_EQ(err.text(), "");
}

}  // namespace
