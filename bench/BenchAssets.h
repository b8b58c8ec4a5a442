#pragma once

#include <filesystem>

// A complete asset tree for measuring frames, written as PNG files into a fresh directory under
// /tmp that goes with it (or into a given one, which is kept): a 1920 x 1080 background, a card
// back, a deck picture, and for every card kind a 110 x 150 picture and a 440 x 600 enlarged one
// ("{name}1.png"). No font file: the game uses the installed CJK typeface.
class BenchAssets {
  public:
    // Writes the tree; `with_pictures` false leaves an asset root without any picture.
    explicit BenchAssets(bool with_pictures, const std::filesystem::path& kept_root = {});
    ~BenchAssets();
    BenchAssets(const BenchAssets&) = delete;
    BenchAssets& operator=(const BenchAssets&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Whether every file was written.
    bool ok() const { return ok_; }

  private:
    std::filesystem::path root_;
    bool ok_ = false;
    bool kept_ = false;
};
