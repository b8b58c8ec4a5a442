#pragma once

#include <string_view>

#include "app/OutputStream.h"

// The program's standard output as the game sees it. A printed line is one write of its text
// and a second write of "\n" to whatever stream is installed: the real standard output at
// start, the console tee once start-up is over.
class Console {
  public:
    static void print(std::string_view text);
    static OutputStream& output();
    // Installs a stream and returns the one it replaces; the caller keeps ownership of both.
    static OutputStream* install(OutputStream* stream);
    // The process's real standard output.
    static OutputStream& real_stdout();
    // Makes a closed console harmless: a write to it must not end the process.
    static void ignore_broken_pipe();
};
