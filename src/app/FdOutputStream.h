#pragma once

#include "app/OutputStream.h"

// Writes straight to a file descriptor (standard output by default), unbuffered. Write errors
// such as a closed pipe or a missing terminal are ignored so that the game never stops for them.
class FdOutputStream : public OutputStream {
  public:
    explicit FdOutputStream(int fd = 1) : fd_(fd) {}
    void write(std::string_view text) override;
    void flush() override {}

  private:
    int fd_;
};
