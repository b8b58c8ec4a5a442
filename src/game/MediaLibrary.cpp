#include "game/MediaLibrary.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include "media/PictureMemory.h"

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

// The window surface is presented through the video driver's own framebuffer where it has one.
// Left to itself, SDL backs the window surface with an accelerated texture, which on a machine
// without a GPU means software OpenGL: about 5 to 9 ms of CPU per presented 1200 x 800 frame,
// against about 0.03 ms through X11's shared-memory framebuffer. Drivers without a framebuffer
// of their own (Wayland) need the texture, so the preference is stated for X11 alone; it must be
// in place before the window surface is first taken. A user's SDL_FRAMEBUFFER_ACCELERATION
// setting in the environment still wins.
void prefer_driver_framebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

bool MediaLibrary::init() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // Before SDL holds any memory: pictures and frames then take huge pages.
        PictureMemory::install_for_sdl();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
        if (is_invisible_fallback()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display available");
            return false;
        }
        prefer_driver_framebuffer();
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
