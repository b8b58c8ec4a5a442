#include "game/MediaLibrary.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

bool MediaLibrary::init() {
    bool video =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (!TTF_WasInit()) TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    return video;
}

void MediaLibrary::shutdown() {
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    IMG_Quit();
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
}
