#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "media/Color.h"

// A fresh, uniquely named directory under /tmp for one test, removed with everything in it
// when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Fixture files for tests. Each writer creates the missing parent directories and returns
// whether the file was written.

// A w x h PNG with per-pixel alpha, every pixel `color`.
bool write_png(const std::filesystem::path& path, int width, int height, Color color);
// A valid 16-bit PCM, 44100 Hz, stereo WAV file holding `milliseconds` of a quiet tone.
bool write_wav(const std::filesystem::path& path, int milliseconds = 50);
// Arbitrary bytes, for damaged or non-picture files.
bool write_bytes(const std::filesystem::path& path, const std::string& bytes);
// A complete asset tree of plain pictures under `root`: every card picture (110 x 150) and zoom
// picture (220 x 300), the deck, card back and background pictures and the four sound effects;
// no music and no font. The background's size and the sounds' length are the caller's.
bool write_plain_asset_tree(const std::filesystem::path& root, int background_width, int background_height,
                            int sound_milliseconds);
// The first `bytes` bytes of `source` written to `target` (a cut-off copy).
bool truncate_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                   std::size_t bytes);
