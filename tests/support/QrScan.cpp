/*
 * Turns a surface area into 8-bit grey rows and has zbar decode them into the texts of its QR
 * codes. The surface reader only prepares pixels and hands them to the grey reader, where bad
 * sizes, failed setup and failed scans all end in an empty list.
 */
#include "support/QrScan.h"

#include <zbar.h>  // in C++ its C interface lies in namespace zbar

#include <memory>

#include "support/SurfacePixels.h"

namespace {
struct ScannerFree {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageFree {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};
}  // namespace

std::vector<std::string> QrScan::grey(int width, int height, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::string> found;
    // Widening before the multiplication keeps a large product from overflowing int. The exact
    // match matters because zbar reads width times height bytes from the borrowed buffer.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) return found;
    const std::unique_ptr<zbar::zbar_image_scanner_t, ScannerFree> scanner(zbar::zbar_image_scanner_create());
    const std::unique_ptr<zbar::zbar_image_t, ImageFree> image(zbar::zbar_image_create());
    if (!scanner || !image) return found;
    // QR codes only: the other symbologies could read noise as a bar code.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    // Must follow the blanket disable, which would otherwise switch QR off too.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The image only borrows the pixels (no cleanup handler): they outlive it here.
    zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    // Zero means no symbol was found and a negative result means an error.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return found;
    // The symbols belong to the image, so their texts are copied out, by length, before it is
    // destroyed.
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol))
        found.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
    return found;
}

std::vector<std::string> QrScan::surface(SDL_Surface* surface, const Rect& area) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(area.w) * area.h);
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            // Coordinates outside the surface read as black, so the buffer keeps one byte per
            // pixel of the area.
            const Color c = pixel_at(surface, x, y);
            // The weights add up to 1000, so white stays 255 and pure red gives 76245 / 1000 = 76;
            // alpha is ignored.
            pixels.push_back(static_cast<std::uint8_t>((299 * c.r + 587 * c.g + 114 * c.b) / 1000));
        }
    }
    return grey(area.w, area.h, pixels);
}
