#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/MatchSimulator.h"

// One fuzzing input and how it is played: the first four bytes seed the game's generator, the
// rest become frames of events through ByteEventDecoder, played by MatchSimulator over a fresh
// headless match. The GoogleTest fuzzing, the saved regression inputs and the libFuzzer target
// all replay inputs this one way.
class FuzzCase {
  public:
    static MatchSimulator::Outcome replay(const std::uint8_t* data, std::size_t size, int draw_every = 1);
    static MatchSimulator::Outcome replay(const std::vector<std::uint8_t>& data, int draw_every = 1);
};
