/*
 * Asks the filesystem for a path's type without opening it.
 */
#include "media/RegularFile.h"

#include <SDL.h>

#include <system_error>

bool RegularFile::check(const std::filesystem::path& path) {
    std::error_code error;
    // Passing `error` makes a failed lookup return false instead of throwing.
    if (std::filesystem::is_regular_file(path, error)) return true;
    SDL_SetError("not a regular file: %s", path.string().c_str());
    return false;
}
