/*
 * Pairs a lock with its unlock: only a lock that succeeded is undone, and a null surface stays not
 * ok.
 */
#include "media/SurfaceLock.h"

SurfaceLock::SurfaceLock(SDL_Surface* surface) : surface_(surface) {
    if (!surface_) return;
    if (SDL_MUSTLOCK(surface_)) {
        locked_ = SDL_LockSurface(surface_) == 0;
        ok_ = locked_;
    } else {
        ok_ = surface_->pixels != nullptr;
    }
}

SurfaceLock::~SurfaceLock() {
    if (locked_) SDL_UnlockSurface(surface_);
}
