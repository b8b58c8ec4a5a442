#pragma once

// The three built-in constants of the program: the frame-rate cap and the window size.
// Every board position, overlay size and animation length is derived from them.
struct Settings {
    static constexpr int Fps = 60;
    static constexpr int width = 1200;
    static constexpr int height = 800;
};
