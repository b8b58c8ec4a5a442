#pragma once

#include <SDL.h>

// Scoped access to a surface's pixels: locks the surface when SDL requires it (RLE-encoded
// surfaces) and unlocks it on leaving the scope. `ok()` tells whether the pixels may be touched.
class SurfaceLock {
  public:
    explicit SurfaceLock(SDL_Surface* surface);
    ~SurfaceLock();
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    bool ok() const { return ok_; }

  private:
    SDL_Surface* surface_;
    bool locked_ = false;
    bool ok_ = false;
};
