#include "media/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {
struct FcDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, FcDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FcDeleter>;

// Lower-cases ASCII letters and drops blanks, so "Microsoft YaHei" equals "microsoftyahei".
std::string normalized(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string file_of(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
    return reinterpret_cast<const char*>(file);
}

// The first installed font that has `wanted` (already normalised) among its family names.
std::string listed_family_file(const std::string& wanted) {
    PatternPtr everything(FcPatternCreate());
    ObjectSetPtr fields(FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr));
    if (!everything || !fields) return {};
    FontSetPtr fonts(FcFontList(nullptr, everything.get(), fields.get()));
    if (!fonts) return {};
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            if (family && normalized(reinterpret_cast<const char*>(family)) == wanted) {
                std::string file = file_of(font);
                if (!file.empty()) return file;
            }
        }
    }
    return {};
}

// Fontconfig's best match for a pattern after its usual substitutions (nullptr when none).
PatternPtr best_match(FcPattern* pattern) {
    if (!pattern) return nullptr;
    if (!FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) return nullptr;
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(nullptr, pattern, &result));
}

bool covers_chinese(FcPattern* font) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return false;
    return FcCharSetHasChar(chars, 0x4E2D) && FcCharSetHasChar(chars, 0x6587);  // 中文
}
}  // namespace

namespace {
// The lookup itself: the named family, else a typeface that covers Chinese, else any default.
std::string look_up(const std::string& family) {
    const std::string wanted = normalized(family);
    if (!wanted.empty()) {
        std::string file = listed_family_file(wanted);
        if (!file.empty()) return file;
    }

    PatternPtr chinese(FcPatternCreate());
    if (chinese && FcPatternAddString(chinese.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"))) {
        PatternPtr match = best_match(chinese.get());
        if (match && covers_chinese(match.get())) {
            std::string file = file_of(match.get());
            if (!file.empty()) return file;
        }
    }

    PatternPtr any(FcPatternCreate());
    PatternPtr match = best_match(any.get());
    return match ? file_of(match.get()) : std::string();
}
}  // namespace

std::string FontLookup::find_system_font(const std::string& family) {
    try {
        if (!FcInit()) return {};
        std::string file = look_up(family);
        // Only the file name is kept: fontconfig's state goes again, the memory of its parsed
        // configuration included (which leak checkers report as lost while fontconfig lives).
        FcFini();
        return file;
    } catch (...) {
        // Only allocation can throw here; a missing font is not worth ending the game for.
        FcFini();
        return {};
    }
}
