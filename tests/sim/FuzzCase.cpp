/*
 * Splits a byte string into a seed and an event stream and plays a match from both.
 */
#include "sim/FuzzCase.h"

#include "sim/ByteEventDecoder.h"
#include "support/TestGame.h"

MatchSimulator::Outcome FuzzCase::replay(const std::uint8_t* data, std::size_t size, int draw_every) {
    unsigned seed = 0;
    std::size_t used = 0;
    // The first byte is the lowest: 1, 2, 0, 0 give 513. Shorter input leaves the high bytes zero
    // and the decoder empty.
    for (; used < 4 && used < size; ++used) seed |= static_cast<unsigned>(data[used]) << (8 * used);
    MatchSimulator::Options options;
    options.seed = seed;
    options.draw_every = draw_every;
    TestGame game(std::nullopt, seed);
    ByteEventDecoder decoder(std::vector<std::uint8_t>(data + used, data + size));
    return MatchSimulator::run(game, decoder, options);
}

MatchSimulator::Outcome FuzzCase::replay(const std::vector<std::uint8_t>& data, int draw_every) {
    return replay(data.data(), data.size(), draw_every);
}
