/*
 * Splits the captured text into lines, so that tests can compare them one by one.
 */
#include "support/CapturedOutput.h"

std::vector<std::string> CapturedOutput::lines() const {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (start < text_.size()) {
        auto end = text_.find('\n', start);
        // Keeps an unterminated last line; "a\n\nb" gives "a", "" and "b".
        if (end == std::string::npos) end = text_.size();
        result.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return result;
}
