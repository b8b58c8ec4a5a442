#pragma once

#include <string>

// Finds an installed typeface by family name through fontconfig. Names are compared ignoring
// case and blanks ("Microsoft YaHei" matches "microsoftyahei"). When no such family exists it
// prefers a typeface that covers Simplified Chinese, then any typeface; empty when none exists.
class FontLookup {
  public:
    static std::string find_system_font(const std::string& family);
};
