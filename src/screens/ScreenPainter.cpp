/*
 * Draws shapes, texts and card pictures onto the surface given to set_target(). The drawing
 * methods check target_ first and do nothing without one, while measure(), line_height() and
 * wrap() need only a font and so work before the first paint. Texts are rendered through texts_
 * and scaled pictures are kept in scaled_, so repeated frames can reuse them.
 */
#include "screens/ScreenPainter.h"

#include <SDL_ttf.h>

#include <utility>

#include "app/Utf8.h"
#include "media/Drawing.h"
#include "media/Scaling.h"

ScreenPainter::ScreenPainter(SharedFont small, SharedFont normal, SharedFont large, PictureLookup pictures)
    : small_(std::move(small)),
      normal_(std::move(normal)),
      large_(std::move(large)),
      pictures_(std::move(pictures)) {}

const SharedFont& ScreenPainter::font(Size size) const {
    switch (size) {
        case Size::Small:
            return small_;
        case Size::Large:
            return large_;
        case Size::Normal:
            break;
    }
    return normal_;
}

void ScreenPainter::fill(const Rect& rect, Color color) {
    if (target_) Drawing::fill(target_, rect, color);
}

void ScreenPainter::dim(Uint8 alpha) {
    if (target_) Drawing::darken(target_, alpha);
}

void ScreenPainter::outline(const Rect& rect, int width, Color color) {
    if (target_) Drawing::outline(target_, rect, width, color);
}

Point ScreenPainter::text(Size size, const std::string& content, Color color, int x, int y) {
    SDL_Surface* rendered = texts_.render(font(size), content, color);
    if (!rendered || !target_) return Point{};
    Drawing::blit(rendered, target_, x, y);
    return Point{rendered->w, rendered->h};
}

void ScreenPainter::text_centred(Size size, const std::string& content, Color color, const Rect& box) {
    SDL_Surface* rendered = texts_.render(font(size), content, color);
    if (!rendered || !target_) return;
    // Half the spare room goes on each side: a text 60 wide in a box 100 wide starts 20 in. A text
    // 140 wide starts 20 before the box and sticks out equally at both ends, as nothing here clips
    // it.
    Drawing::blit(rendered, target_, box.x + (box.w - rendered->w) / 2, box.y + (box.h - rendered->h) / 2);
}

Point ScreenPainter::measure(Size size, const std::string& content) const {
    int w = 0;
    int h = 0;
    if (const SharedFont& f = font(size); f && !content.empty())
        TTF_SizeUTF8(f.get(), content.c_str(), &w, &h);
    return Point{w, h};
}

int ScreenPainter::line_height(Size size) const {
    const SharedFont& f = font(size);
    return f ? TTF_FontLineSkip(f.get()) : 0;
}

// Fills each line greedily, measuring the whole line again with every added character. With
// characters 20 wide and a width of 50, five of them become lines of 2, 2 and 1. An empty line
// between two breaks is kept, but a break at the very end adds no line.
std::vector<std::string> ScreenPainter::wrap(Size size, const std::string& content, int width) const {
    std::vector<std::string> lines;
    std::string line;
    for (char32_t ch : Utf8::decode(content)) {
        if (ch == U'\n') {
            lines.push_back(std::move(line));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // starts.
            line.clear();
            continue;
        }
        std::string longer = line + Utf8::encode(ch);
        // The check for an empty line lets a character wider than `width` stand alone instead of
        // pushing an empty line before it.
        if (!line.empty() && measure(size, longer).x > width) {
            lines.push_back(std::move(line));
            longer = Utf8::encode(ch);
        }
        line = std::move(longer);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool ScreenPainter::picture(const std::string& kind_name, const Rect& rect) {
    if (!target_ || !pictures_) return false;
    SharedSurface source = pictures_(kind_name);
    if (!source) return false;
    auto key = std::make_tuple(static_cast<const SDL_Surface*>(source.get()), rect.w, rect.h);
    auto kept = scaled_.find(key);
    if (kept == scaled_.end()) {
        SurfacePtr scaled = Scaling::smooth_scale(source.get(), rect.w, rect.h);
        if (!scaled) return false;
        // The entry holds the source as well as the scaled copy: the key is the source's address,
        // which could otherwise be freed and reused by another picture.
        kept = scaled_.emplace(key, std::make_pair(source, std::move(scaled))).first;
    }
    return Drawing::blit(kept->second.second.get(), target_, rect.x, rect.y);
}
