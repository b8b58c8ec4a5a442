/*
 * Follows text from a font family name to pixels, then checks line breaking by itself. The lookup
 * turns a family name into a font file, SDL_ttf opens it, and the renderer's surface is inspected
 * pixel by pixel. FileReader is first driven directly as an SDL stream and then used as the source
 * of a font, whose drawing must match that of SDL's own stream. The tests that open fonts use the
 * fixture, which keeps SDL_ttf initialised; the wrapping tests need no font, since their widths
 * are counted in characters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Utf8.h"
#include "media/FileReader.h"
#include "media/FontLookup.h"
#include "media/TextRenderer.h"
#include "media/WordWrap.h"
#include "support/SurfacePixels.h"

namespace {
// Fonts have to be closed before TTF_Quit, so the tests hold them in local variables that end with
// the test body and never in the fixture's static state.
class TextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    static void TearDownTestSuite() { TTF_Quit(); }

    // A failed open passes null on to share_font, so callers assert the result before they use the
    // font.
    static SharedFont open_font(const std::string& file, int size) {
        return share_font(TTF_OpenFont(file.c_str(), size));
    }
};
}  // namespace

// ---- Font lookup ----

TEST_F(TextTest, UnknownFamilyFallsBackToAChineseFont) {
    // No such family is installed here, so the Simplified Chinese fallback answers.
    for (const std::string family : {"microsoftyahei", "Microsoft YaHei", "", "no such family at all"}) {
        SCOPED_TRACE(family);
        const std::string file = FontLookup::find_system_font(family);
        ASSERT_FALSE(file.empty());
        SharedFont font = open_font(file, 18);
        ASSERT_TRUE(font) << file << ": " << TTF_GetError();
        // A path alone would not show that the fallback suits Chinese text, so the opened font
        // itself is asked for two common characters.
        EXPECT_TRUE(TTF_GlyphIsProvided32(font.get(), U'中')) << file;
        EXPECT_TRUE(TTF_GlyphIsProvided32(font.get(), U'文')) << file;
    }
}

TEST_F(TextTest, FamilyNamesMatchIgnoringCaseAndBlanks) {
    // DejaVu has no Chinese, so only the family comparison can return it. "DejaVu Sans
    // Condensed" is the second family name of its files.
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    // The result depends on the fonts of the machine. GTEST_SKIP returns from the test, so the
    // cases below run only where both files exist.
    if (!std::filesystem::exists(dejavu / "DejaVuSansMono.ttf") ||
        !std::filesystem::exists(dejavu / "DejaVuSansCondensed.ttf"))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    struct Case {
        std::string family;
        std::string file_start;
    };
    // The spellings differ from the family name in case, in missing blanks, in repeated blanks and
    // in blanks at both ends.
    const Case cases[] = {{"DejaVu Sans Mono", "DejaVuSansMono"},
                          {"dejavusansmono", "DejaVuSansMono"},
                          {"  DEJAVU sans   MONO ", "DejaVuSansMono"},
                          {"dejavu sans condensed", "DejaVuSansCondensed"}};
    for (const Case& c : cases) {
        const std::string file = FontLookup::find_system_font(c.family);
        // Searching backwards from position 0 can match only at the start, so 0 means the name
        // begins with file_start. DejaVuSansMono-Bold.ttf would pass too, while DejaVuSans.ttf or
        // an empty path gives npos.
        EXPECT_EQ(std::filesystem::path(file).filename().string().rfind(c.file_start, 0), 0u)
            << c.family << " -> " << file;
    }
}

// ---- Rendering ----

TEST_F(TextTest, RendersTextWithAFontAndNothingWithout) {
    const std::string file = FontLookup::find_system_font("microsoftyahei");
    SharedFont font = open_font(file, 28);
    ASSERT_TRUE(font);

    SurfacePtr text = TextRenderer::render(font.get(), "抽2张牌", Color{255, 215, 0, 255});
    ASSERT_TRUE(text);
    EXPECT_GT(text->w, text->h);
    // Smoothed glyph edges are partly transparent, so the search is for one pixel with full alpha
    // and exactly the requested colour. Both loops stop as soon as it is found.
    bool inked = false;
    for (int y = 0; y < text->h && !inked; ++y)
        for (int x = 0; x < text->w && !inked; ++x) {
            Color c = pixel_at(text.get(), x, y);
            inked = c.a == 255 && c.r == 255 && c.g == 215 && c.b == 0;
        }
    EXPECT_TRUE(inked) << "no fully covered pixel in the text colour";

    // A missing font and an empty text both give an empty result, so callers have to check it
    // before using the surface.
    EXPECT_FALSE(TextRenderer::render(nullptr, "抽2张牌", Color{}));
    EXPECT_FALSE(TextRenderer::render(font.get(), "", Color{}));
    EXPECT_EQ(TextRenderer::line_height(font.get()), TTF_FontLineSkip(font.get()));
    EXPECT_GT(TextRenderer::line_height(font.get()), 0);
    EXPECT_EQ(TextRenderer::line_height(nullptr), 0);
}

// ---- The font file stream ----

namespace {
// The process id in the name keeps test programs running at the same time from overwriting each
// other's files. Callers remove the file themselves.
std::string write_file(const std::string& name, const std::string& bytes) {
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
}  // namespace

TEST(FileReader, ReadsAtEverySeekAndStopsAtTheEnd) {
    std::string bytes;
    // As 7 is odd, the pattern takes 256 steps to repeat, so a read from a wrong offset shows
    // unless it is off by a multiple of 256.
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7));
    const std::string path = write_file("kestrava-file-reader.bin", bytes);
    SDL_RWops* stream = FileReader::open(path);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_RWsize(stream), 10000);

    char got[300];
    EXPECT_EQ(SDL_RWseek(stream, 4000, RW_SEEK_SET), 4000);
    ASSERT_EQ(SDL_RWread(stream, got, 1, 300), 300u);
    EXPECT_EQ(std::string(got, 300), bytes.substr(4000, 300));
    EXPECT_EQ(SDL_RWtell(stream), 4300);
    // Reading 300 bytes from 4000 left the position at 4300, and 100 back from there is 4200.
    EXPECT_EQ(SDL_RWseek(stream, -100, RW_SEEK_CUR), 4200);
    // The result counts items, not bytes: one item of 100 bytes gives 1.
    ASSERT_EQ(SDL_RWread(stream, got, 100, 1), 1u);
    EXPECT_EQ(std::string(got, 100), bytes.substr(4200, 100));
    // Whole items only: 3 of 40 bytes fit before the end.
    EXPECT_EQ(SDL_RWseek(stream, -120, RW_SEEK_END), 9880);
    EXPECT_EQ(SDL_RWread(stream, got, 40, 5), 3u);
    // The three items used up the last 120 bytes, so the stream now stands at its end and gives
    // nothing more.
    EXPECT_EQ(SDL_RWread(stream, got, 1, 10), 0u);
    EXPECT_LT(SDL_RWseek(stream, -1, RW_SEEK_SET), 0);
    EXPECT_EQ(SDL_RWwrite(stream, "x", 1, 1), 0u);
    EXPECT_EQ(SDL_RWclose(stream), 0);
    std::filesystem::remove(path);

    EXPECT_EQ(FileReader::open("/nonexistent/kestrava-font.ttf"), nullptr);
    // SDL keeps the latest error message, so it is read right after the failed open; it has to
    // name the file.
    EXPECT_NE(std::string(SDL_GetError()).find("kestrava-font.ttf"), std::string::npos);
}

// A font read through the stream draws exactly what SDL's own file stream gives.
TEST_F(TextTest, AFontReadThroughTheFileReaderDrawsTheSame) {
    const std::string file = FontLookup::find_system_font("microsoftyahei");
    ASSERT_FALSE(file.empty());
    {
        // The 1 hands the stream over to SDL_ttf, which reads from it while the font is open and
        // closes it with the font, so there is no SDL_RWclose here.
        SharedFont through_stream = share_font(TTF_OpenFontRW(FileReader::open(file), 1, 28));
        SharedFont through_sdl = share_font(TTF_OpenFont(file.c_str(), 28));
        ASSERT_TRUE(through_stream && through_sdl);
        SurfacePtr a =
            TextRenderer::render(through_stream.get(), "抽2张牌 KESTRAVA", Color{255, 215, 0, 255});
        SurfacePtr b = TextRenderer::render(through_sdl.get(), "抽2张牌 KESTRAVA", Color{255, 215, 0, 255});
        ASSERT_TRUE(a && b);
        // Equal sizes are asserted first, since the row comparison takes its bounds from a and
        // would otherwise read outside b.
        ASSERT_EQ(a->w, b->w);
        ASSERT_EQ(a->h, b->h);
        for (int y = 0; y < a->h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                                  static_cast<Uint8*>(b->pixels) + y * b->pitch, a->w * 4),
                      0)
                << "row " << y;
        // Not a font: refused, as through SDL's stream.
        const std::string junk = write_file("kestrava-not-a-font.ttf", std::string(2000, 'x'));
        // With the 1, SDL_ttf closes the stream even when it refuses the font, so nothing is left
        // open when the file is removed.
        EXPECT_EQ(TTF_OpenFontRW(FileReader::open(junk), 1, 28), nullptr);
        std::filesystem::remove(junk);
    }
}

// ---- Word wrapping ----

TEST(WordWrap, LongRunWithoutBlanksIsCutAtTheWidth) {
    std::string text;
    // The product is taken before the remainder: i = 14 gives 518 % 500 = 18, so U+4E12. These
    // characters take three bytes each in UTF-8, so lines of 45, 45 and 10 show that the width
    // counts characters.
    for (int i = 0; i < 100; ++i) text += Utf8::encode(static_cast<char32_t>(0x4E00 + i * 37 % 500));
    const std::vector<std::string> lines = WordWrap::wrap(text, 45);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Utf8::length(lines[0]), 45u);
    EXPECT_EQ(Utf8::length(lines[1]), 45u);
    EXPECT_EQ(Utf8::length(lines[2]), 10u);
    // Joining the lines gives back the input, so no character was lost or split at a cut.
    EXPECT_EQ(lines[0] + lines[1] + lines[2], text);
}

TEST(WordWrap, BreaksLikeGreedyTextWrapping) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // A line may fill the width exactly: "jumps over" has 10 characters and fits 10, while "The
    // quick" would reach 15 with "brown". Empty or blank text gives no lines at all, not one empty
    // line. A tab after "a" becomes 7 blanks to reach column 8; after "cd", counted from the line
    // break, it becomes 6. In "abc defghijkl" at 5, "abc" and its blank leave room for one letter,
    // hence "abc d".
    const Case cases[] = {
        {"抽2张牌", 12, {"抽2张牌"}},
        {"", 10, {}},
        {"   \t\n ", 10, {}},
        {"The quick brown fox jumps over the lazy dog",
         10,
         {"The quick", "brown fox", "jumps over", "the lazy", "dog"}},
        // Hyphens between letters are break points; between digits they are not.
        {"well-known self-evident truths", 8, {"well-", "known", "self-", "evident", "truths"}},
        {"well-known", 7, {"well-", "known"}},
        {"中文-abc", 4, {"中文-", "abc"}},
        {"2023-10-01", 5, {"2023-", "10-01"}},
        {"abcdefgh-ijklmnop", 10, {"abcdefgh-", "ijklmnop"}},
        // A long word is cut after its last hyphen within reach.
        {"a-b-c-d-e-f-g-h", 5, {"a-b-", "c-d-", "e-f-", "g-h"}},
        // Runs of dashes after a word stand alone.
        {"hello--world foo", 8, {"hello--", "world", "foo"}},
        {"--abc x -- y", 4, {"--ab", "c x", "-- y"}},
        // Leading blanks survive on the first line only; blanks at line ends go.
        {"  hello world", 8, {"  hello", "world"}},
        {"one two  ", 3, {"one", "two"}},
        {"a    b", 3, {"a", "b"}},
        {"a    b", 10, {"a    b"}},
        // Tabs go to the next multiple of 8 (a line break restarts the count); breaks become blanks.
        {"a\tb", 20, {"a       b"}},
        {"ab\ncd\tx", 20, {"ab cd      x"}},
        {"line one\nline two", 20, {"line one line two"}},
        // Over-long words fill the rest of the line first.
        {"使用后 抽2张牌，然后 弃1张牌", 6, {"使用后 抽2", "张牌，然后", "弃1张牌"}},
        {"abc defghijkl", 5, {"abc d", "efghi", "jkl"}},
        {"abcdefghij klm", 4, {"abcd", "efgh", "ij", "klm"}},
        {"ab c", 1, {"a", "b", "c"}},
        // The ideographic space is part of a word, not a break.
        {"甲\u3000乙 丙", 2, {"甲\u3000", "乙", "丙"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordWrap::wrap(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
    }
}
