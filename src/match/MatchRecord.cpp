/*
 * Writes a match as lines of text and rebuilds it from such lines. The first line read settles the
 * version, the second gives the seed, and each later move is parsed by Move and applied to a Match
 * built from that seed, so one illegal move refuses the whole record. In version 3 a LineChain
 * passes over the lines in file order, each exactly once, in writing and reading alike.
 */
#include "match/MatchRecord.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "match/Match.h"

namespace {
// In bytes, the ten of a version 3 checksum included. Sixteen seed words of ten digits make a line
// of 5 + 160 + 15 = 180 bytes, 190 with the checksum.
constexpr std::size_t MAX_LINE = 200;
constexpr std::size_t MAX_MOVES = 100000;

// Well-formed UTF-8 without control characters.
bool plain_text(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte tells how many bytes follow: 0xE4 >> 4 is 0xE, so two more must come. A
        // stray continuation byte such as 0x80 fits no case and is refused.
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) return false;
        } else if ((byte >> 5) == 0x6) {
            extra = 1;
        } else if ((byte >> 4) == 0xE) {
            extra = 2;
        } else if ((byte >> 3) == 0x1E) {
            extra = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, which keeps the reads below in
        // range.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string seed_format(int version) {
    return version == 1 ? "随机种子应写作“seed N”（N 为 0 到 4294967295）"
                        : "随机种子应写作“seed W1 W2 …”（1 到 16 个 0 到 4294967295 的整数，以空格分隔）";
}
}  // namespace

std::string MatchRecord::header(std::uint32_t seed) {
    return std::string(FORMAT) + "\nseed " + std::to_string(seed) + "\n";
}

std::string MatchRecord::header(const MatchSeed& seed, const std::string& start_time) {
    std::string text = std::string(FORMAT_2) + "\nseed " + seed.to_string() + "\n";
    if (!start_time.empty()) text += "start " + start_time + "\n";
    return text;
}

std::string MatchRecord::line(const Move& move) {
    return std::to_string(move.seat) + " " + move.to_string() + "\n";
}

std::string MatchRecord::header(const MatchSeed& seed, const std::string& start_time, LineChain& chain) {
    chain = LineChain();
    // The seal calls must run in the order of the lines, since each checksum takes in the one
    // before it.
    std::string text = chain.seal(FORMAT_3);
    text += chain.seal("seed " + seed.to_string());
    if (!start_time.empty()) text += chain.seal("start " + start_time);
    return text;
}

std::string MatchRecord::line(const Move& move, LineChain& chain) {
    return chain.seal(std::to_string(move.seat) + " " + move.to_string());
}

std::optional<MatchRecord> MatchRecord::parse(std::istream& in, std::string& error) {
    MatchRecord record;
    std::string text;
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = "第 " + std::to_string(number) + " 行：" + what;
        return std::nullopt;
    };
    // False only when no byte was left, so a blank line still gives true and is counted. At most
    // 201 bytes are kept, one more than MAX_LINE, so that the size tests can notice a long line
    // without all of it being stored.
    auto next = [&](std::string& out) {
        out.clear();
        char ch;
        bool any = false;
        while (in.get(ch)) {
            any = true;
            if (ch == '\n') break;
            if (out.size() > MAX_LINE) continue;
            out += ch;
        }
        if (any) ++number;
        // Goes before the checksum is looked for, which must be the last ten bytes.
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return any;
    };
    // The lines of version 3 lose their checksum here, once it is found right.
    std::string why;
    auto checked = [&](std::string& line) {
        if (record.version != 3) return true;
        if (line.size() > MAX_LINE) {
            why = "行太长";
            return false;
        }
        std::string_view body;
        if (!record.chain.open(line, body, why)) return false;
        // `body` points into `line`, so it is copied out before `line` is overwritten.
        line = std::string(body);
        return true;
    };
    const std::string versions = "“" + std::string(FORMAT) + "”、“" + FORMAT_2 + "”或“" + FORMAT_3 + "”";
    if (!next(text)) {
        // Nothing was read, so the count still stands at 0.
        number = 1;
        return fail("文件是空的");
    }
    if (text.size() > MAX_LINE || !plain_text(text) || text.rfind("kestrava-record ", 0) != 0)
        return fail("不是对局记录（第一行应为" + versions + "）");
    // The bare name is taken as version 3 too, so that the error is the missing checksum and not
    // an unknown version. The space keeps "kestrava-record 30" out.
    if (text == FORMAT_3 || text.rfind(std::string(FORMAT_3) + " ", 0) == 0) {
        record.version = 3;
        if (!checked(text)) return fail(why);
    } else if (text == FORMAT_2) {
        record.version = 2;
    } else if (text != FORMAT) {
        return fail("不支持的记录版本“" + text + "”（能读的是" + versions + "）");
    }
    if (!next(text)) {
        number = 2;
        return fail("缺少随机种子");
    }
    if (!checked(text)) return fail(why);
    {
        const std::string prefix = "seed ";
        if (text.rfind(prefix, 0) != 0) return fail(seed_format(record.version));
        std::vector<std::uint32_t> words;
        const char* first = text.data() + prefix.size();
        const char* last = text.data() + text.size();
        // "seed 7 9" yields 7, stops at the space, goes on at the 9 and ends with two words. A
        // doubled or trailing space, a sign or 4294967296 is refused, as is a separator after the
        // sixteenth word.
        while (true) {
            std::uint32_t word = 0;
            auto [end, status] = std::from_chars(first, last, word);
            if (first == last || status != std::errc() || end == first)
                return fail(seed_format(record.version));
            words.push_back(word);
            if (end == last) break;
            if (*end != ' ' || record.version == 1 || words.size() >= MatchSeed::MAX_WORDS)
                return fail(seed_format(record.version));
            first = end + 1;
        }
        // Read before the next line moves `words` away.
        record.seed = words.front();
        record.seed_words = MatchSeed(std::move(words));
    }
    // The start line is still unread, hence the empty text; the replay only tests the moves.
    Match match(record.seed_words, "");
    match.set_quiet(true);
    bool first_move_line = true;
    while (next(text)) {
        // In version 3 a blank line has no checksum and is refused.
        if (text.empty() && record.version != 3) continue;
        if (!checked(text)) return fail(why);
        // Accepted only directly after the seed; anywhere else, or in version 1, it fails as a
        // move.
        if (record.version >= 2 && first_move_line && text.rfind("start ", 0) == 0) {
            first_move_line = false;
            if (text.size() > MAX_LINE || !plain_text(text)) return fail("开始时间无法识别");
            record.start_time = text.substr(6);
            continue;
        }
        first_move_line = false;
        if (record.moves.size() >= MAX_MOVES) return fail("操作过多");
        // Text that is not plain is refused without being quoted, as the messages below would do.
        if (text.size() > MAX_LINE || !plain_text(text)) return fail("无法识别的操作");
        if (text.size() < 3 || (text[0] != '0' && text[0] != '1') || text[1] != ' ')
            return fail("无法识别的操作“" + text + "”");
        Move move;
        if (!Move::parse(text.substr(2), text[0] - '0', move)) return fail("无法识别的操作“" + text + "”");
        const Match::Outcome outcome = match.apply(move);
        if (!outcome.accepted) return fail("此时不能进行操作“" + text + "”：" + outcome.reason);
        // The slots of the next move refer to hands with the drawn cards already in them.
        match.land_all_draws();
        record.moves.push_back(move);
    }
    return record;
}

std::optional<MatchRecord> MatchRecord::load(const std::string& path, std::string& error) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) {
        error = path + ": 文件不存在";
        return std::nullopt;
    }
    // Refused before opening, since opening a pipe could block until something writes to it.
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": 不是普通文件";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": 无法读取";
        return std::nullopt;
    }
    std::optional<MatchRecord> record = parse(in, error);
    if (!record) error = path + ": " + error;
    return record;
}
