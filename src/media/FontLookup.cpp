#include "media/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {
struct FcDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcDeleter>;

std::string file_of(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
    return reinterpret_cast<const char*>(file);
}

// One fontconfig match for the family with the language Simplified Chinese. Fontconfig compares
// family names ignoring case and blanks and ranks an installed family above the language, and
// the language above its default families, so an absent family yields a Chinese typeface.
std::string look_up(const std::string& family) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return {};
    if (!family.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return {};
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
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
