#include "game/MediaLibrary.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

namespace {
// Without a display SDL quietly falls back to an invisible off-screen driver, and the game would
// run where nobody can see it. That counts as no display, unless such a driver was asked for by
// name (as the headless tests do).
bool is_invisible_fallback() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    if (SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0) return false;
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !requested || !SDL_strstr(requested, driver);
}
}  // namespace

bool MediaLibrary::init() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
        if (is_invisible_fallback()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display available");
            return false;
        }
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (!TTF_WasInit()) TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    return true;
}

void MediaLibrary::shutdown() {
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    IMG_Quit();
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
}
