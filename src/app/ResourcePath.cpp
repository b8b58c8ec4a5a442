/*
 * Builds data paths from the executable's directory; asset_root_for leaves the search to
 * DataFolder.
 */
#include "app/ResourcePath.h"

#include <SDL.h>

#include "app/DataFolder.h"

std::string resource_path(const std::string& relative_path) {
    std::string base;
    if (char* sdl_base = SDL_GetBasePath()) {
        // SDL allocates this string for the caller, so it is copied before being freed.
        base = sdl_base;
        SDL_free(sdl_base);
    } else {
        std::error_code error;
        base = std::filesystem::current_path(error).string();
    }
    return (std::filesystem::path(base) / relative_path).string();
}

std::filesystem::path asset_root_for(const std::filesystem::path& exe_dir) {
    return DataFolder::find(exe_dir, "assets");
}
