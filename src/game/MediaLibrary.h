#pragma once

// Starts and stops the SDL libraries the game uses: video and events, timing, text, pictures
// and audio. Starting twice is harmless; audio that cannot start leaves the game silent.
class MediaLibrary {
  public:
    // Returns false when the video subsystem could not start (no display).
    static bool init();
    static void shutdown();
};
