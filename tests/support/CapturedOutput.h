#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/OutputStream.h"

// An output stream that keeps everything written to it, so tests can read the console.
class CapturedOutput : public OutputStream {
  public:
    void write(std::string_view text) override {
        text_ += text;
        ++writes_;
    }
    void flush() override { ++flushes_; }

    const std::string& text() const { return text_; }
    int writes() const { return writes_; }
    int flushes() const { return flushes_; }
    // The text split at line ends, without them.
    std::vector<std::string> lines() const;

  private:
    std::string text_;
    int writes_ = 0;
    int flushes_ = 0;
};
