#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A QR code of a short text (a link), as the square of its modules without the quiet zone: the
// drawing adds the light margin of four modules that readers need around it. The text is encoded
// as bytes with the medium error correction, in the smallest version that holds it.
class QrCode {
  public:
    // The code of `text`, or nothing when it cannot be made (empty, or too long for any version).
    static std::optional<QrCode> encode(const std::string& text);

    // Modules per side (21 for the smallest version, 4 more for each version above it).
    int size() const { return size_; }
    // Whether the module in column `x`, row `y` is dark; outside the square: light.
    bool dark(int x, int y) const;

    // Light modules readers need on each side of the square.
    static constexpr int QUIET_ZONE = 4;

  private:
    QrCode(int size, std::vector<bool> modules) : size_(size), modules_(std::move(modules)) {}

    int size_ = 0;
    std::vector<bool> modules_;
};
