#include "media/WordWrap.h"

#include <algorithm>

#include "app/Utf8.h"

namespace {
using Text = std::vector<char32_t>;

bool in(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// Decimal digits: ASCII, Arabic-Indic, Devanagari and full-width ones.
bool is_digit(char32_t c) {
    return in(c, U'0', U'9') || in(c, 0x660, 0x669) || in(c, 0x6F0, 0x6F9) || in(c, 0x966, 0x96F) ||
           in(c, 0xFF10, 0xFF19);
}

// Word characters: letters, digits and the underscore. Beyond ASCII everything counts as a
// letter except the common punctuation, symbol and mark blocks, which covers Chinese and Latin
// text (the CJK ideographs are letters, the full-width and CJK punctuation is not).
bool is_word(char32_t c) {
    if (c < 0x80) return in(c, U'a', U'z') || in(c, U'A', U'Z') || in(c, U'0', U'9') || c == U'_';
    if (c < 0x100) {
        return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
               in(c, 0xBC, 0xBE) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    }
    const bool other =
        in(c, 0x300, 0x36F) || in(c, 0x2000, 0x206F) || in(c, 0x20A0, 0x20CF) || in(c, 0x2190, 0x23FF) ||
        in(c, 0x2500, 0x27BF) || in(c, 0x2E00, 0x2FFF) || in(c, 0x3000, 0x3004) || in(c, 0x3008, 0x3020) ||
        c == 0x3030 || in(c, 0x303D, 0x303F) || c == 0x30FB || in(c, 0xFE10, 0xFE1F) ||
        in(c, 0xFE30, 0xFE6F) || in(c, 0xFF00, 0xFF0F) || in(c, 0xFF1A, 0xFF20) || in(c, 0xFF3B, 0xFF40) ||
        in(c, 0xFF5B, 0xFF65) || in(c, 0xFFE0, 0xFFFF) || in(c, 0x1F000, 0x1FAFF);
    return !other;
}

bool is_letter(char32_t c) {
    return is_word(c) && !is_digit(c);
}

// Characters after which a run of dashes may stand as its own chunk.
bool is_word_punct(char32_t c) {
    return is_word(c) || c == U'!' || c == U'"' || c == U'\'' || c == U'&' || c == U'.' || c == U',' ||
           c == U'?';
}

// Tabs expanded to stops every 8 columns (a line break restarts the count), then every ASCII
// white space character replaced by a blank.
Text munge_whitespace(const Text& text) {
    Text out;
    out.reserve(text.size());
    std::size_t column = 0;
    for (char32_t c : text) {
        if (c == U'\t') {
            std::size_t spaces = 8 - column % 8;
            out.insert(out.end(), spaces, U' ');
            column += spaces;
            continue;
        }
        column = (c == U'\n' || c == U'\r') ? 0 : column + 1;
        const bool blank = c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
        out.push_back(blank ? U' ' : c);
    }
    return out;
}

class Chunker {
  public:
    explicit Chunker(const Text& text) : t_(text) {}

    // Splits the text into chunks: runs of blanks, words (a word ends after a hyphen that
    // joins letters, as in "well-" + "known"), and runs of two or more dashes between words.
    std::vector<Text> split() const {
        std::vector<Text> chunks;
        std::size_t pos = 0;
        while (pos < t_.size()) {
            std::size_t end = chunk_end(pos);
            chunks.emplace_back(t_.begin() + static_cast<std::ptrdiff_t>(pos),
                                t_.begin() + static_cast<std::ptrdiff_t>(end));
            pos = end;
        }
        return chunks;
    }

  private:
    const Text& t_;

    char32_t at(std::size_t i) const { return i < t_.size() ? t_[i] : U'\0'; }
    bool letter_at(std::size_t i) const { return i < t_.size() && is_letter(t_[i]); }

    // Two or more dashes from `i` followed by a word character.
    bool dashes_before_word(std::size_t i) const {
        std::size_t k = i;
        while (at(k) == U'-') ++k;
        return k - i >= 2 && k < t_.size() && is_word(t_[k]);
    }

    // Whether a word may end after the hyphen at `i`: it follows two letters, or a letter, a
    // hyphen and a letter, and a letter, an optional hyphen and a letter follow it.
    bool hyphen_breaks(std::size_t i) const {
        bool after_letters = i >= 2 && letter_at(i - 2) && letter_at(i - 1);
        bool after_hyphenated = i >= 3 && letter_at(i - 3) && at(i - 2) == U'-' && letter_at(i - 1);
        bool before_letters =
            letter_at(i + 1) && (letter_at(i + 2) || (at(i + 2) == U'-' && letter_at(i + 3)));
        return (after_letters || after_hyphenated) && before_letters;
    }

    std::size_t chunk_end(std::size_t pos) const {
        if (t_[pos] == U' ') {
            std::size_t end = pos;
            while (at(end) == U' ') ++end;
            return end;
        }
        if (pos > 0 && is_word_punct(t_[pos - 1]) && dashes_before_word(pos)) {
            std::size_t end = pos;
            while (at(end) == U'-') ++end;
            return end;
        }
        // The shortest run of non-blanks that ends at one of the word ends above.
        for (std::size_t end = pos + 1;; ++end) {
            if (at(end) == U'-' && hyphen_breaks(end)) return end + 1;
            if (end == t_.size() || t_[end] == U' ') return end;
            if (is_word_punct(t_[end - 1]) && dashes_before_word(end)) return end;
        }
    }
};

bool is_blank(const Text& chunk) {
    return std::all_of(chunk.begin(), chunk.end(), [](char32_t c) { return Utf8::is_whitespace(c); });
}

std::size_t length_of(const std::vector<Text>& line) {
    std::size_t total = 0;
    for (const Text& chunk : line) total += chunk.size();
    return total;
}

// Puts as much of an over-long chunk as fits on the current line, preferring to cut after its
// last hyphen within reach when real characters come before that hyphen.
void split_long_chunk(std::vector<Text>& pending, std::vector<Text>& line, std::size_t used,
                      std::size_t width) {
    Text& chunk = pending.back();
    std::size_t end = width - used;  // 0 when the line is already full: nothing moves then
    if (chunk.size() > end) {
        auto window_end = chunk.begin() + static_cast<std::ptrdiff_t>(end);
        auto hyphen = std::find(std::make_reverse_iterator(window_end), chunk.rend(), U'-');
        if (hyphen != chunk.rend()) {
            auto index = static_cast<std::size_t>(chunk.rend() - hyphen - 1);
            bool text_before = std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(index),
                                           [](char32_t c) { return c != U'-'; });
            if (index > 0 && text_before) end = index + 1;
        }
    }
    line.emplace_back(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end));
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end));
}
}  // namespace

// Greedy filling of lines from the chunks. A width below 1 is taken as 1, so every character
// still shows up on some line.
std::vector<std::string> WordWrap::wrap(const std::string& text, int width) {
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
    const Text munged = munge_whitespace(Utf8::decode(text));
    std::vector<Text> pending = Chunker(munged).split();
    std::reverse(pending.begin(), pending.end());  // the next chunk is at the back

    std::vector<std::string> lines;
    while (!pending.empty()) {
        std::vector<Text> line;
        std::size_t used = 0;
        // Blanks that would open a line are dropped, except at the very start of the text.
        if (!lines.empty() && is_blank(pending.back())) pending.pop_back();
        while (!pending.empty() && used + pending.back().size() <= limit) {
            used += pending.back().size();
            line.push_back(std::move(pending.back()));
            pending.pop_back();
        }
        if (!pending.empty() && pending.back().size() > limit) {
            split_long_chunk(pending, line, used, limit);
            if (pending.back().empty()) pending.pop_back();
        }
        if (!line.empty() && is_blank(line.back())) line.pop_back();
        if (line.empty()) continue;
        Text joined;
        joined.reserve(length_of(line));
        for (const Text& chunk : line) joined.insert(joined.end(), chunk.begin(), chunk.end());
        lines.push_back(Utf8::encode(joined));
    }
    return lines;
}
