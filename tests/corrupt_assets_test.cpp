// Hostile asset trees, written by the tests themselves: broken, empty, tiny and huge pictures in
// every picture place (the enlarged zoom pictures included), damaged fonts, music and sound
// effects, and entries that are no readable file at all. We run as root, where file permissions
// don't stop a read, so unreadable entries are made as a directory, a FIFO (a named pipe with no
// writer), a dangling symlink and a symlink loop in the place of the file. In every case the game
// starts with the fallback and the log lines of its rules, and plays on: frames drawn, the zoom
// opened on the affected cards, turns played.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app/BoardGeometry.h"
#include "media/ImageLoader.h"
#include "support/Fixtures.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/CardCatalogue.h"
#include "view/GameUI.h"

namespace fs = std::filesystem;

namespace {

const char* const CARD_KINDS[] = {"弃牌", "奇袭", "补给链", "及时补给", "治疗", "混乱",
                                  "游击", "抵抗", "阻断",   "障碍",     "总部"};
const char* const UI_PICTURES[] = {"deck_stack.png", "card_back.png", "background.png"};
const char* const EFFECT_FILES[] = {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"};
constexpr const char* FONT_FILE = "NotoSansSC-VariableFont_wght.ttf";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned long crc32_of(const std::string& bytes) {
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1ul)));
    }
    return crc ^ 0xFFFFFFFFul;
}

// The checksum of an Ogg page (polynomial 0x04C11DB7, not reflected), its own field zeroed.
unsigned long ogg_crc_of(const std::string& page) {
    unsigned long crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<unsigned long>(byte) << 24;
        for (int k = 0; k < 8; ++k)
            crc = ((crc << 1) ^ ((crc & 0x80000000ul) ? 0x04C11DB7ul : 0)) & 0xFFFFFFFFul;
    }
    return crc;
}

void put_be32(std::string& out, unsigned long value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    put_be32(chunk, data.size());
    chunk += type + data;
    put_be32(chunk, crc32_of(type + data));
    return chunk;
}

// A PNG whose header says `width` x `height` pixels, with correct checksums and next to no pixel
// data: 0 x 0 is invalid, 60000 x 60000 a decompression bomb of a few dozen bytes.
std::string png_declaring(unsigned long width, unsigned long height) {
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    const std::string empty_zlib("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", empty_zlib) +
           png_chunk("IEND", "");
}

// A FIFO with no writer: opening it for reading waits for a writer that never comes. While the
// guard lives, a watchdog thread notices a reader stuck in that open after `patience`, lets it
// go by opening and closing the write end (the reader then reads an empty file), and records it.
class FifoWatchdog {
  public:
    explicit FifoWatchdog(std::vector<fs::path> fifos,
                          std::chrono::milliseconds patience = std::chrono::seconds(3))
        : fifos_(std::move(fifos)), thread_([this, patience] { watch(patience); }) {}
    ~FifoWatchdog() {
        done_ = true;
        thread_.join();
    }
    int rescues() const { return rescues_; }

  private:
    void watch(std::chrono::milliseconds patience) {
        const auto start = std::chrono::steady_clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() - start < patience) continue;
            for (const auto& fifo : fifos_) {
                // Succeeds only while a reader waits in open().
                int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    ++rescues_;
                }
            }
        }
    }

    std::vector<fs::path> fifos_;
    std::atomic<bool> done_{false};
    std::atomic<int> rescues_{0};
    std::thread thread_;
};

class CorruptAssets : public ::testing::Test {
  protected:
    fs::path root() const { return dir.path() / "assets"; }
    fs::path card(const std::string& name) const { return root() / "cards" / (name + ".png"); }
    fs::path zoom(const std::string& name) const { return root() / "cards" / (name + "1.png"); }
    fs::path ui(const std::string& file) const { return root() / "ui" / file; }
    fs::path audio(const std::string& file) const { return root() / "audio" / file; }
    fs::path fixture(const std::string& file) const { return fs::path(KESTRAVA_TEST_FIXTURES) / file; }

    // Every picture place: the card pictures, the zoom pictures and the interface pictures.
    std::vector<fs::path> picture_places() const {
        std::vector<fs::path> places;
        for (const char* kind : CARD_KINDS) {
            places.push_back(card(kind));
            places.push_back(zoom(kind));
        }
        for (const char* file : UI_PICTURES) places.push_back(ui(file));
        return places;
    }

    void make_fifo(const fs::path& path) {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    }

    // The log after start-up with its time stamp taken out, for comparing two start-ups.
    static std::vector<std::string> stable_log(TestGame& game) {
        std::vector<std::string> log = game.log();
        std::erase_if(log, [](const std::string& line) { return line.rfind("游戏开始时间: ", 0) == 0; });
        return log;
    }

    // The log of a start-up over the same root with only the audio directory kept: what an
    // asset tree without any picture or font logs.
    std::vector<std::string> baseline_log() {
        TempDir other;
        const fs::path same = other.path() / "assets";
        fs::create_directories(same);
        if (fs::exists(root() / "audio"))
            fs::copy(root() / "audio", same / "audio", fs::copy_options::recursive);
        TestGame game(same);
        std::vector<std::string> log = stable_log(game);
        for (auto& line : log) {
            // The tested paths name the other root.
            auto at = line.find(same.string());
            if (at != std::string::npos) line.replace(at, same.string().size(), root().string());
        }
        return log;
    }

    // The zoom opened, through a right click, on the card in slot 0 of both rows, and directly on
    // a card of every kind, each frame drawn; then some turns played with their frames drawn.
    static void plays_on(TestGame& game) {
        Kestrava& g = game.game();
        for (const auto& slot : {BoardGeometry::bottom_slot(0), BoardGeometry::top_slot(0)}) {
            g.handle_mouse_press(SDL_BUTTON_RIGHT, Point{slot.x + 5, slot.y + 5});
            ASSERT_NE(g.ui->zoom_card, nullptr);
            g.draw();
        }
        for (const char* kind : CARD_KINDS) {
            auto stand_in = std::make_shared<Card>(kind);
            stand_in->image = g.cached_image(kind);
            g.open_zoom_on(stand_in);
            g.draw();
        }
        g.handle_mouse_press(SDL_BUTTON_LEFT, Point{600, 400});
        ASSERT_EQ(g.ui->zoom_card, nullptr);

        game.skip_mulligan();
        for (int turn = 0; turn < 4 && !g.game_over(); ++turn) {
            for (int slot = 4; slot >= 1; --slot) {
                if (g.match().plays_this_turn() < Match::MAX_PLAYS_PER_TURN && !g.is_animating()) {
                    g.handle_card_click(Point{BoardGeometry::slot_x(slot) + 5, BoardGeometry::hand_y + 5});
                }
                game.run_until_idle(10000, true);
            }
            game.end_turn();
            game.run_until_idle(10000, true);
        }
        g.draw();
        for (int seat = 0; seat < 2; ++seat) EXPECT_LE(g.match().seat(seat).hand.size(), 5u);
        EXPECT_LE(g.log_messages.size(), 200u);
        EXPECT_GT(g.match().turn(), 0);
    }

    TempDir dir;
};

struct BrokenPicture {
    const char* what;
    std::function<void(const fs::path& target, const fs::path& good)> write;
};

TEST_F(CorruptAssets, BrokenPicturesInEveryPlaceFallBackSilently) {
    const fs::path good = dir.path() / "good.png";
    ASSERT_TRUE(write_png(good, 64, 64, Color{9, 99, 199, 255}));
    const std::size_t good_size = fs::file_size(good);
    const BrokenPicture cases[] = {
        {"truncated to half",
         [&](const fs::path& t, const fs::path& g) { truncate_copy(g, t, good_size / 2); }},
        {"cut after the signature", [](const fs::path& t, const fs::path& g) { truncate_copy(g, t, 8); }},
        {"garbage", [](const fs::path& t,
                       const fs::path&) { write_bytes(t, std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10)); }},
        {"empty", [](const fs::path& t, const fs::path&) { write_bytes(t, ""); }},
        {"0 x 0", [](const fs::path& t, const fs::path&) { write_bytes(t, png_declaring(0, 0)); }},
        {"declaring 60000 x 60000",
         [](const fs::path& t, const fs::path&) { write_bytes(t, png_declaring(60000, 60000)); }},
        {"a BMP",
         [](const fs::path& t, const fs::path&) {
             SurfacePtr bmp(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888));
             SDL_SaveBMP(bmp.get(), t.c_str());
         }},
        {"a directory", [](const fs::path& t, const fs::path&) { fs::create_directories(t); }},
    };
    for (const BrokenPicture& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        for (const fs::path& place : picture_places()) {
            fs::create_directories(place.parent_path());
            c.write(place, good);
        }
        const std::vector<std::string> expected_log = baseline_log();
        TestGame game(root());
        Kestrava& g = game.game();

        EXPECT_EQ(g.deck_image, nullptr);
        EXPECT_EQ(g.card_back_image, nullptr);
        EXPECT_EQ(g.background_image, nullptr);
        // No kind has a picture, the Headquarters included.
        for (const auto& [name, picture] : g.card_image_cache) EXPECT_EQ(picture, nullptr) << name;
        for (const CardKindInfo& row : CardKinds::all())
            EXPECT_EQ(g.cached_image(row.name), nullptr) << row.name;
        EXPECT_EQ(stable_log(game), expected_log) << "pictures are never logged";

        g.open_zoom_on(g.card_for(game.current().hand[1]));
        EXPECT_EQ(g.ui->zoom_surface, nullptr)
            << "the broken zoom picture falls back to the card's own (none)";
        plays_on(game);
    }
}

TEST_F(CorruptAssets, PicturesDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
    // The decoder would allocate the declared size first: 60000 x 60000 took minutes and 15 GB.
    SurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGB888));
    struct Case {
        unsigned long width, height;
    };
    for (const Case& c : {Case{60000, 60000}, Case{16384, 16384}, Case{40000, 1}, Case{1, 40000},
                          Case{0xFFFFFFFFul, 0xFFFFFFFFul}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const fs::path bomb = dir.path() / "bomb.png";
        ASSERT_TRUE(write_bytes(bomb, png_declaring(c.width, c.height)));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ImageLoader::load(bomb, true, screen.get()), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
}

TEST_F(CorruptAssets, TinyAndHugePicturesAreScaledLikeAnyOther) {
    struct Case {
        int side;
        Color colour;
    };
    for (const Case& c : {Case{1, Color{200, 30, 30, 255}}, Case{8000, Color{30, 200, 30, 255}}}) {
        SCOPED_TRACE(std::to_string(c.side) + " x " + std::to_string(c.side));
        fs::remove_all(root());
        const fs::path picture = dir.path() / "picture.png";
        ASSERT_TRUE(write_png(picture, c.side, c.side, c.colour));
        // One file, linked into the places: a card picture, its zoom picture, the Headquarters,
        // the card back and the background.
        for (const fs::path& place :
             {card("弃牌"), zoom("弃牌"), card("总部"), ui("card_back.png"), ui("background.png")}) {
            fs::create_directories(place.parent_path());
            fs::create_hard_link(picture, place);
        }
        TestGame game(root());
        Kestrava& g = game.game();
        ASSERT_NE(g.cached_image("弃牌"), nullptr);
        EXPECT_EQ(g.cached_image("弃牌")->w, c.side);
        ASSERT_NE(g.background_image, nullptr);
        ASSERT_NE(g.card_back_image, nullptr);
        EXPECT_NE(g.cached_image("总部"), nullptr);
        EXPECT_EQ(g.card_for(MatchCard{CardKind::Headquarters, false})->image, g.cached_image("总部"));

        // The whole table: the background picture scaled to the window.
        g.draw();
        EXPECT_EQ(pixel_at(g.screen, 600, 400), c.colour);
        // The zoom reads the enlarged picture from its file and shows it in the window's middle.
        auto discard = std::make_shared<Card>("弃牌");
        discard->image = g.cached_image("弃牌");
        g.open_zoom_on(discard);
        ASSERT_NE(g.ui->zoom_surface, nullptr);
        EXPECT_EQ(g.ui->zoom_surface->w, c.side);
        EXPECT_NE(g.ui->zoom_surface, g.cached_image("弃牌")) << "read anew from 弃牌1.png";
        g.draw();
        EXPECT_EQ(pixel_at(g.screen, 600, 400), c.colour);
        // The Headquarters in hand is drawn with its picture.
        g.ui->close_zoom();
        g.draw();
        const Rect hq = BoardGeometry::bottom_slot(0);
        EXPECT_EQ(pixel_at(g.screen, hq.x + hq.w / 2, hq.y + hq.h / 2), c.colour);
        plays_on(game);
    }
}

TEST_F(CorruptAssets, UnreadableEntriesInTheirPlaces) {
    // A directory, a FIFO, a dangling symlink and a symlink loop, each in the place of every
    // picture, the font and the first music and effect file; a good MP3 waits as the second
    // music candidate, a good WAV as the last effect.
    struct Case {
        const char* what;
        bool exists;  // whether the entry passes the game's existence test
    };
    for (const Case& c : {Case{"a directory", true}, Case{"a FIFO", true}, Case{"a dangling symlink", false},
                          Case{"a symlink loop", false}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        fs::create_directories(root() / "audio");
        fs::copy_file(fixture("tone.mp3"), audio("bgm.mp3"));
        write_wav(audio("shuffle.wav"));
        std::vector<fs::path> places = picture_places();
        for (const char* file : {"bgm.ogg", "draw.wav", "play.wav", "victory.wav"})
            places.push_back(audio(file));
        places.push_back(root() / FONT_FILE);
        std::vector<fs::path> fifos;
        for (const fs::path& place : places) {
            fs::create_directories(place.parent_path());
            const std::string what = c.what;
            if (what == "a directory") {
                fs::create_directories(place);
            } else if (what == "a FIFO") {
                make_fifo(place);
                fifos.push_back(place);
            } else if (what == "a dangling symlink") {
                fs::create_symlink(root() / "nowhere" / "gone.png", place);
            } else {
                fs::create_symlink(place, place);
            }
        }

        FifoWatchdog watchdog(fifos);
        {
            TestGame game(root());
            Kestrava& g = game.game();
            EXPECT_EQ(g.card_back_image, nullptr);
            EXPECT_EQ(g.background_image, nullptr);
            for (const auto& [name, picture] : g.card_image_cache) EXPECT_EQ(picture, nullptr) << name;
            EXPECT_EQ(g.card_for(MatchCard{CardKind::Obstacle, true})->image, nullptr);
            ASSERT_NE(g.font, nullptr) << "the system font stands in";
            EXPECT_TRUE(TTF_GlyphIsProvided32(g.font.get(), U'玩'));

            const std::vector<std::string> log = game.log();
            ASSERT_GE(log.size(), 5u);
            if (c.exists) {
                // The first candidate exists, so it is chosen; it cannot be loaded, and the MP3
                // behind it is not tried.
                EXPECT_EQ(log[0].rfind("背景音乐加载失败: ", 0), 0u) << log[0];
                EXPECT_EQ(g.music, nullptr);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(log[1 + i].rfind(std::string("加载音效 ") + EFFECT_FILES[i] + " 失败: ", 0), 0u)
                        << log[1 + i];
                }
            } else {
                EXPECT_EQ(log[0], "背景音乐已加载并播放。");
                EXPECT_NE(g.music, nullptr);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(log[1 + i], std::string("未找到音效文件: ") + EFFECT_FILES[i] +
                                              " (path: " + audio(EFFECT_FILES[i]).string() + ")");
                }
            }
            EXPECT_EQ(log[4], "音效已加载: shuffle.wav");
            for (const char* name : {"draw", "play", "victory"}) EXPECT_EQ(g.sfx[name], nullptr) << name;

            g.open_zoom_on(g.card_for(game.current().hand[0]));
            EXPECT_EQ(g.ui->zoom_surface, nullptr);
            plays_on(game);
        }
        EXPECT_EQ(watchdog.rescues(), 0) << "the game waited for a writer on a FIFO";
    }
}

TEST_F(CorruptAssets, DamagedFontFilesFallBackOrAtLeastDrawNothingWrong) {
    const std::string system_font = read_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    ASSERT_GT(system_font.size(), 100000u) << "fonts-wqy-microhei is installed by scripts/install-deps.sh";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut to its first 4 KiB", system_font.substr(0, 4096)},
        {"cut to half", system_font.substr(0, system_font.size() / 2)},
        {"cut to 12 bytes", system_font.substr(0, 12)},
        {"the header of a font and then zeros", system_font.substr(0, 512) + std::string(200000, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        ASSERT_TRUE(write_bytes(root() / FONT_FILE, c.bytes));
        const std::vector<std::string> expected_log = baseline_log();
        TestGame game(root());
        ASSERT_NE(game->font, nullptr);
        ASSERT_NE(game->small_font, nullptr);
        ASSERT_NE(game->victory_font, nullptr);
        EXPECT_EQ(stable_log(game), expected_log) << "fonts are never logged";
        plays_on(game);
    }
}

TEST_F(CorruptAssets, DamagedMusicBesideAGoodMp3) {
    // tone.ogg holds three pages: the identification header (58 bytes), the comment and setup
    // headers (to byte 2640), and one page of sound.
    const std::string ogg = read_file(fixture("tone.ogg"));
    ASSERT_EQ(ogg.size(), 2815u);
    ASSERT_EQ(ogg.substr(2640, 4), "OggS");
    // The sound packet scrambled, with the page's checksum made right again, so that the
    // garbage reaches the decoder in the mixer's thread instead of being dropped as a bad page.
    // Each packet keeps its first bytes (its type and mode), the rest is flipped.
    std::string scrambled = ogg;
    const std::size_t segments = static_cast<unsigned char>(ogg[2640 + 26]);
    std::size_t packet = 2640 + 27 + segments;
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t length = static_cast<unsigned char>(ogg[2640 + 27 + k]);
        for (std::size_t i = packet + 3; i < packet + length; ++i)
            scrambled[i] = static_cast<char>(scrambled[i] ^ 0xA5);
        packet += length;
    }
    scrambled.replace(2640 + 22, 4, std::string(4, '\0'));
    const unsigned long page_crc = ogg_crc_of(scrambled.substr(2640));
    for (int k = 0; k < 4; ++k) scrambled[2640 + 22 + k] = static_cast<char>((page_crc >> (8 * k)) & 0xFF);
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;  // whether the mixer can take it as a stream at all
    };
    const Case cases[] = {
        {"cut inside the first page", ogg.substr(0, 40), false},
        {"cut inside the setup header", ogg.substr(0, 1500), false},
        {"the header pages only", ogg.substr(0, 2640), false},
        {"scrambled sound data", scrambled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        ASSERT_TRUE(write_bytes(audio("bgm.ogg"), c.bytes));
        fs::copy_file(fixture("tone.mp3"), audio("bgm.mp3"));
        TestGame game(root());
        const std::string first = game.log()[0];
        if (c.loads) {
            EXPECT_EQ(first, "背景音乐已加载并播放。");
        } else {
            EXPECT_EQ(first.rfind("背景音乐加载失败: ", 0), 0u) << first;
            EXPECT_EQ(game->music, nullptr) << "the good MP3 behind it is not tried";
        }
        // Let the mixer's thread decode (and loop over) the damaged stream for a while.
        for (int i = 0; i < 20; ++i) {
            SDL_Delay(15);
            game->handle_events();
            game->update();
            game->draw();
        }
        game->toggle_music();
        game->toggle_music();
        plays_on(game);
    }
}

TEST_F(CorruptAssets, BrokenWaveHeadersAreReportedOrPlayed) {
    const std::string good = [&] {
        write_wav(dir.path() / "good.wav", 40);
        return read_file(dir.path() / "good.wav");
    }();
    ASSERT_GT(good.size(), 44u);
    // Byte offsets in the 44-byte header: 4 RIFF size, 20 format, 22 channels, 24 rate, 32 block
    // align, 34 bits, 40 data size.
    auto patched = [&good](std::size_t at, std::string bytes) {
        std::string wav = good;
        wav.replace(at, bytes.size(), bytes);
        return wav;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"no channels", patched(22, std::string("\0\0", 2)), false},
        {"a rate of 0", patched(24, std::string("\0\0\0\0", 4)), false},
        {"7 bits a sample", patched(34, std::string("\x07\0", 2)), false},
        {"an unknown format", patched(20, std::string("\x34\x12", 2)), false},
        {"a block alignment of 0", patched(32, std::string("\0\0", 2)), false},
        {"the header alone", good.substr(0, 44), true},
        {"a data size far past the end", patched(40, "\xf0\xff\xff\x7f"), true},
        {"cut inside the format chunk", good.substr(0, 30), false},
        {"ADPCM with nonsense blocks", patched(20, std::string("\x11\0", 2)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        ASSERT_TRUE(write_bytes(audio("play.wav"), c.bytes));
        TestGame game(root());
        const std::vector<std::string> log = game.log();
        auto line = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("play.wav") != std::string::npos;
        });
        ASSERT_NE(line, log.end());
        if (c.loads) {
            EXPECT_EQ(*line, "音效已加载: play.wav");
            EXPECT_NE(game->sfx["play"], nullptr);
        } else {
            EXPECT_EQ(line->rfind("加载音效 play.wav 失败: ", 0), 0u) << *line;
            EXPECT_EQ(game->sfx["play"], nullptr);
        }
        plays_on(game);  // every play plays "play"
    }
}

TEST_F(CorruptAssets, AssetsThatIsAPlainFilePlaysOn) {
    ASSERT_TRUE(write_bytes(root(), "not a directory"));
    TestGame game(root());
    EXPECT_EQ(game->card_back_image, nullptr);
    plays_on(game);
}

}  // namespace
