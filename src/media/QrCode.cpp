#include "media/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace {
struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
}  // namespace

std::optional<QrCode> QrCode::encode(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Version 0: the smallest that holds the text. Bytes, not the alphanumeric mode: a link holds
    // lower-case letters.
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) return std::nullopt;
    const int size = code->width;
    std::vector<bool> modules(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // Bit 0 of each byte is the module's colour; the other bits say what part of the code it is.
    for (std::size_t i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1) != 0;
    return QrCode(size, std::move(modules));
}

bool QrCode::dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
    return modules_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
                    static_cast<std::size_t>(x)];
}
