#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>

// Ownership of every SDL resource: one deleter for all handle kinds, unique handles for what
// one owner keeps, and shared handles for pictures and fonts that several objects refer to.
struct SdlDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    void operator()(TTF_Font* font) const {
        // A font outlives nothing once the text library is shut down.
        if (TTF_WasInit()) TTF_CloseFont(font);
    }
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, SdlDeleter>;
using MusicPtr = std::unique_ptr<Mix_Music, SdlDeleter>;
using SharedSurface = std::shared_ptr<SDL_Surface>;
using SharedFont = std::shared_ptr<TTF_Font>;

inline SharedSurface share_surface(SurfacePtr surface) {
    return SharedSurface(surface.release(), SdlDeleter{});
}
inline SharedFont share_font(TTF_Font* font) {
    return font ? SharedFont(font, SdlDeleter{}) : SharedFont();
}
