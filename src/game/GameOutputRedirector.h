#pragma once

#include <string_view>

#include "app/OutputStream.h"

class Kestrava;

// The console tee: stands in for standard output once start-up is over. Every printed line goes
// on to the real standard output unchanged and, trimmed of white space, into the game log.
class GameOutputRedirector : public OutputStream {
  public:
    GameOutputRedirector(Kestrava& game_instance, OutputStream& original_stdout)
        : game(game_instance), original_stdout(original_stdout) {}

    void write(std::string_view text) override;
    void flush() override;

    Kestrava& game;
    OutputStream& original_stdout;
};
