#include "game/MediaLibrary.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <stdlib.h>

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

// Starts SDL's video. The only typed text is a server address or a match code on the start
// screen, plain ASCII with no composed characters, so X's input method needs no compose table;
// without this, opening it parses the locale's whole table (about 5,700 lines for en_US.UTF-8,
// some 15 ms) at every start. A table the user names still wins, and the setting is gone from the
// environment again once SDL has started.
int start_video() {
    const bool skip_compose_table = SDL_getenv("XCOMPOSEFILE") == nullptr;
    if (skip_compose_table) setenv("XCOMPOSEFILE", "/dev/null", 0);
    const int status = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    if (skip_compose_table) unsetenv("XCOMPOSEFILE");
    return status;
}
}  // namespace

bool MediaLibrary::init() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // Before SDL holds any memory: pictures and frames then take huge pages.
        PictureMemory::install_for_sdl();
        if (start_video() != 0) return false;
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
