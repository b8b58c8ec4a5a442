/*
 * Writes the small files tests use as assets: solid PNG pictures, WAV tones, raw bytes and cut-off
 * copies, plus a temporary directory to hold them. The writers create missing parent directories
 * first and report failure through their return value, so a test can name a deep path directly.
 * write_plain_asset_tree combines the picture and sound writers into a full tree.
 */
#include "support/Fixtures.h"

#include <SDL_image.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <system_error>
#include <vector>

#include "media/SdlHandles.h"

namespace {
// A path without a parent succeeds, and so does a directory that already exists.
bool make_parent(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    return !error;
}

// Low byte first, as WAV requires: 44100 is 0xAC44 and becomes 44 AC.
void put_u16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, unsigned long value) {
    put_u16(out, static_cast<unsigned>(value & 0xFFFF));
    put_u16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}
}  // namespace

TempDir::TempDir() {
    std::string pattern = "/tmp/kestrava-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable string. On failure
    // path_ stays empty, which the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code form does not throw on a filesystem error, which would be fatal in a
    // destructor.
    std::filesystem::remove_all(path_, error);
}

bool write_png(const std::filesystem::path& path, int width, int height, Color color) {
    if (!make_parent(path)) return false;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return false;
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
    return IMG_SavePNG(surface.get(), path.string().c_str()) == 0;
}

bool write_wav(const std::filesystem::path& path, int milliseconds) {
    constexpr unsigned kRate = 44100;
    constexpr unsigned kChannels = 2;
    constexpr unsigned kBytesPerSample = 2;
    // A negative length counts as 0 and gives a valid file with no samples. 100 ms gives 4410
    // frames, or 17640 bytes at 4 bytes per frame.
    const unsigned long frames = kRate * static_cast<unsigned long>(std::max(milliseconds, 0)) / 1000;
    const unsigned long data_size = frames * kChannels * kBytesPerSample;

    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36.
    put_u32(wav, 36 + data_size);
    wav += "WAVEfmt ";
    put_u32(wav, 16);  // size of the format block
    put_u16(wav, 1);   // PCM
    put_u16(wav, kChannels);
    put_u32(wav, kRate);
    put_u32(wav, kRate * kChannels * kBytesPerSample);  // bytes per second
    put_u16(wav, kChannels * kBytesPerSample);          // bytes per frame
    put_u16(wav, kBytesPerSample * 8);
    wav += "data";
    put_u32(wav, data_size);
    for (unsigned long i = 0; i < frames; ++i) {
        // A 440 Hz tone at about 3% of full scale, the same on both channels.
        auto sample = static_cast<int>(
            1000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate));
        // The mask keeps the low 16 bits, so a negative sample is stored in two's complement: -1
        // becomes FF FF.
        for (unsigned c = 0; c < kChannels; ++c) put_u16(wav, static_cast<unsigned>(sample) & 0xFFFF);
    }
    return write_bytes(path, wav);
}

bool write_plain_asset_tree(const std::filesystem::path& root, int background_width, int background_height,
                            int sound_milliseconds) {
    bool written = true;
    const char* kinds[] = {"弃牌", "奇袭", "补给链", "及时补给", "治疗", "混乱",
                           "游击", "抵抗", "阻断",   "障碍",     "总部"};
    // Steps by 22 so that each kind gets its own colour; the eleventh uses 230, which still fits a
    // byte.
    Uint8 shade = 10;
    for (const char* kind : kinds) {
        // &= does not short-circuit, so one failed file does not keep the others from being
        // written.
        written &=
            write_png(root / "cards" / (std::string(kind) + ".png"), 110, 150, Color{shade, 120, 200, 255});
        written &=
            write_png(root / "cards" / (std::string(kind) + "1.png"), 220, 300, Color{200, shade, 120, 230});
        shade = static_cast<Uint8>(shade + 22);
    }
    written &= write_png(root / "ui" / "deck_stack.png", 110, 150, Color{40, 40, 90, 255});
    written &= write_png(root / "ui" / "card_back.png", 110, 150, Color{90, 30, 30, 255});
    written &= write_png(root / "ui" / "background.png", background_width, background_height,
                         Color{20, 90, 40, 255});
    for (const char* sound : {"draw.wav", "play.wav", "victory.wav", "shuffle.wav"})
        written &= write_wav(root / "audio" / sound, sound_milliseconds);
    return written;
}

bool write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    if (!make_parent(path)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool truncate_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                   std::size_t bytes) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A count beyond the end copies the whole file.
    return write_bytes(target, content.substr(0, std::min(bytes, content.size())));
}
