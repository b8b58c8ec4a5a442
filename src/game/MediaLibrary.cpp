#include "game/MediaLibrary.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstring>

namespace {
// The window surface is presented through the video driver's own framebuffer where it has one.
// Left to itself, SDL backs the window surface with an accelerated texture, which on a machine
// without a GPU means software OpenGL: about 9 ms of CPU per presented 1200 x 800 frame, against
// about 0.3 ms through X11's shared-memory framebuffer. Drivers without a framebuffer of their
// own (Wayland) need the texture, so the preference is stated for X11 alone; it must be in place
// before the window surface is first taken. A user's SDL_FRAMEBUFFER_ACCELERATION setting in the
// environment still wins.
void prefer_driver_framebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
}  // namespace

bool MediaLibrary::init() {
    bool video =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    if (video) prefer_driver_framebuffer();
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
