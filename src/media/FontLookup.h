#pragma once

#include <string>

// Finds an installed typeface by family name through fontconfig. Names are compared ignoring
// case and blanks ("Microsoft YaHei" matches "microsoftyahei"). When no such family exists it
// yields a typeface that covers Simplified Chinese, or else fontconfig's default; empty when no
// font is installed at all.
class FontLookup {
  public:
    static std::string find_system_font(const std::string& family);
};
