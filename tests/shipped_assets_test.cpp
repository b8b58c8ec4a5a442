// The shipped asset pack: every file the game looks for is in the repository's assets/, decodes,
// and has the size the table expects; the sounds stay under their peak; and an installed game
// finds the pack beside its executable or in the shared data directory.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/ResourcePath.h"
#include "match/CardKind.h"
#include "support/Fixtures.h"
#include "view/CardCatalogue.h"

namespace fs = std::filesystem;

namespace {

const fs::path pack = KESTRAVA_SOURCE_ASSETS;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
struct MusicDeleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};

struct PictureCase {
    fs::path file;
    int width;
    int height;
};

std::vector<PictureCase> pictures_the_game_looks_for() {
    std::vector<PictureCase> cases = {
        {"ui/background.png", 1200, 800}, {"ui/card_back.png", 110, 150}, {"ui/deck_stack.png", 110, 150}};
    for (const CardKindInfo& row : CardKinds::all()) {
        cases.push_back({fs::path("cards") / row.picture, 110, 150});
        cases.push_back({fs::path("cards") / row.zoom_picture, 440, 600});
    }
    return cases;
}

TEST(ShippedAssets, EveryPictureExistsDecodesAndHasItsSize) {
    const auto cases = pictures_the_game_looks_for();
    ASSERT_EQ(cases.size(), 3u + 2u * 11u);
    for (const PictureCase& c : cases) {
        const fs::path path = pack / c.file;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        std::unique_ptr<SDL_Surface, SurfaceDeleter> picture(IMG_Load(path.c_str()));
        ASSERT_TRUE(picture) << path << ": " << IMG_GetError();
        EXPECT_EQ(picture->w, c.width) << path;
        EXPECT_EQ(picture->h, c.height) << path;
    }
}

class ShippedSounds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512), 0) << Mix_GetError();
        Mix_Init(MIX_INIT_OGG);
    }
    void TearDown() override {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

// The loudest sample of a chunk decoded to the mixer's 16-bit format, in dB below full scale.
double peak_dbfs(const Mix_Chunk& chunk) {
    const auto* samples = reinterpret_cast<const Sint16*>(chunk.abuf);
    int peak = 0;
    for (Uint32 i = 0; i < chunk.alen / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
}

TEST_F(ShippedSounds, EffectsAreShortAndBelowTheirPeak) {
    for (const char* file : {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"}) {
        const fs::path path = pack / "audio" / file;
        std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk(Mix_LoadWAV(path.c_str()));
        ASSERT_TRUE(chunk) << path << ": " << Mix_GetError();
        const double seconds = chunk->alen / (44100.0 * 2 * 2);
        EXPECT_GT(seconds, 0.05) << file;
        EXPECT_LT(seconds, 3.0) << file;
        EXPECT_LE(peak_dbfs(*chunk), -3.0) << file;
        EXPECT_GT(peak_dbfs(*chunk), -30.0) << file << " is all but silent";
    }
}

TEST_F(ShippedSounds, MusicIsAOneChannelLoopOfHalfAMinuteToTwoMinutes) {
    const fs::path path = pack / "audio" / "bgm.ogg";
    std::unique_ptr<Mix_Music, MusicDeleter> music(Mix_LoadMUS(path.c_str()));
    ASSERT_TRUE(music) << path << ": " << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(music.get()), MUS_OGG);
    const double seconds = Mix_MusicDuration(music.get());
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 120.0);
    // One channel at the mixer's rate: decoding it is most of what the idle game spends while the
    // music plays, half as much as for two, and nothing has to be resampled. The Vorbis
    // identification header: "\x01vorbis", version (4 bytes), channels (1), rate (4, little-endian).
    std::ifstream in(path, std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(in), {});
    const std::size_t id = head.find("\x01vorbis");
    ASSERT_NE(id, std::string::npos);
    ASSERT_GE(head.size(), id + 16);
    EXPECT_EQ(static_cast<unsigned char>(head[id + 11]), 1) << "channels";
    const auto byte = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(head[at]));
    };
    EXPECT_EQ(byte(id + 12) | byte(id + 13) << 8 | byte(id + 14) << 16 | byte(id + 15) << 24, 44100u)
        << "rate";
    // Music outranks the effects in the order of lookup; a second candidate would never play.
    for (const char* other : {"bgm.mp3", "background.ogg", "background.mp3"})
        EXPECT_FALSE(fs::exists(pack / "audio" / other)) << other;
}

TEST(ShippedAssets, CreditsNameEveryFileOfThePack) {
    std::ifstream in(pack / "CREDITS.md");
    ASSERT_TRUE(in) << "assets/CREDITS.md is missing";
    const std::string credits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& entry : fs::recursive_directory_iterator(pack)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        const std::string relative = fs::relative(entry.path(), pack).string();
        // A file is credited by its path or by the pattern of its group ("cards/{name}.png").
        const std::string dir = entry.path().parent_path().filename().string();
        const bool named = credits.find(relative) != std::string::npos ||
                           (dir == "cards" && credits.find("cards/{name}") != std::string::npos);
        EXPECT_TRUE(named) << relative << " has no line in CREDITS.md";
    }
}

struct RootCase {
    bool beside;
    bool installed;
    const char* expected;  // relative to the prefix
};

TEST(AssetRoot, BesideTheExecutableFirstThenTheSharedDataDirectory) {
    const RootCase cases[] = {
        {true, true, "bin/assets"},
        {true, false, "bin/assets"},
        {false, true, "share/kestrava/assets"},
        {false, false, "bin/assets"},  // neither: the root counts as absent
    };
    for (const RootCase& c : cases) {
        TempDir prefix;
        fs::create_directories(prefix.path() / "bin");
        if (c.beside) fs::create_directories(prefix.path() / "bin" / "assets");
        if (c.installed) fs::create_directories(prefix.path() / "share" / "kestrava" / "assets");
        EXPECT_EQ(asset_root_for(prefix.path() / "bin"), prefix.path() / c.expected)
            << "beside " << c.beside << ", installed " << c.installed;
    }
}

}  // namespace
