#pragma once

#include <SDL.h>

#include <string>

// A read-only SDL stream over a file that reads each request at its offset with one pread call.
// For a reader that seeks all over a large file (FreeType fetching a font's glyphs one by one),
// SDL's own file stream costs a seek call, a read of a whole stdio buffer and often a second
// seek per request; this costs one call and reads only what is asked for.
class FileReader {
  public:
    // The stream (closing it closes the file), or nullptr with SDL's error set.
    static SDL_RWops* open(const std::string& path);
};
