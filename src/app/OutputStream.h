#pragma once

#include <string_view>

// A text sink with the two operations the console needs. The real standard output, the console
// tee and the tests' capture buffers all take this shape.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
};
