// The QR code of a match's link: the module square that the table draws must scan back to the
// very text it was made from, for the links the game shows and for the longest it could; texts
// no code can hold give no code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/QrCode.h"
#include "support/QrScan.h"

namespace {
// The code as a grey picture, `scale` pixels a module, with its quiet zone: what the table draws.
std::vector<std::string> scan(const QrCode& code, int scale) {
    const int side = (code.size() + 2 * QrCode::QUIET_ZONE) * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side, 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (code.dark(x / scale - QrCode::QUIET_ZONE, y / scale - QrCode::QUIET_ZONE))
                pixels[static_cast<std::size_t>(y) * side + x] = 0;
        }
    }
    return QrScan::grey(side, side, pixels);
}

TEST(QrCode, LinksScanBackToTheirText) {
    const std::vector<std::string> links = {
        "http://192.168.1.23:7410/#K7M2Q9XP",
        "http://127.0.0.1:7410/#23456789",
        "https://[fd12:3456:789a::1]:443/#ZZZZZZZZ",
        "https://play.example.org:443/#K7M2Q9XP",
        // Not a link, but bytes beyond ASCII must come back as they went in.
        "对局码 K7M2Q9XP",
        std::string(200, 'x'),
    };
    for (const std::string& link : links) {
        const std::optional<QrCode> code = QrCode::encode(link);
        ASSERT_TRUE(code) << link;
        EXPECT_EQ((code->size() - 21) % 4, 0) << link;
        EXPECT_EQ(scan(*code, 4), std::vector<std::string>{link}) << link;
    }
}

// The smallest version that holds the text: the links of a host's table stay small enough to
// be drawn large in the band above the hand.
TEST(QrCode, AnIpv4LinkNeedsAtMostVersionThree) {
    const std::optional<QrCode> code = QrCode::encode("http://192.168.100.200:65535/#K7M2Q9XP");
    ASSERT_TRUE(code);
    EXPECT_LE(code->size(), 29);
}

TEST(QrCode, NoCodeForAnEmptyOrTooLongText) {
    EXPECT_FALSE(QrCode::encode(""));
    // The largest version holds 2331 bytes with this error correction.
    EXPECT_TRUE(QrCode::encode(std::string(2331, 'a')));
    EXPECT_FALSE(QrCode::encode(std::string(2332, 'a')));
}

TEST(QrCode, OutsideTheSquareIsLight) {
    const std::optional<QrCode> code = QrCode::encode("http://127.0.0.1:7410/#23456789");
    ASSERT_TRUE(code);
    // The finder pattern's corner module is dark; its neighbours beyond the edge are not.
    EXPECT_TRUE(code->dark(0, 0));
    EXPECT_TRUE(code->dark(code->size() - 1, 0));
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {code->size(), 0}, {0, code->size()}, {-1000, 5}})
        EXPECT_FALSE(code->dark(x, y)) << x << ", " << y;
}
}  // namespace
