#include "media/PicturePreload.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "media/ImageLoader.h"
#include "media/PictureMemory.h"

PicturePreload::PicturePreload(std::filesystem::path path, int width, int height) : path_(std::move(path)) {
    // Both before the thread: SDL's allocator can only be chosen while SDL holds no memory, and
    // the PNG decoder's start-up is not safe to race.
    PictureMemory::install_for_sdl();
    IMG_Init(IMG_INIT_PNG);
    auto decode = [file = path_, width, height] {
        return ImageLoader::decode_for_fitting(file, width, height);
    };
    try {
        result_ = std::async(std::launch::async, [decode] {
            SurfacePtr picture = decode();
            // SDL keeps per-thread state (its error message) for any thread that calls it, and
            // frees it by itself only for the threads it starts.
            SDL_TLSCleanup();
            return picture;
        });
    } catch (const std::system_error&) {
        result_ = std::async(std::launch::deferred, decode);
    }
}

PicturePreload::~PicturePreload() {
    // A deferred decoding that was never taken is simply dropped.
    if (result_.valid() && result_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        result_.wait();
}

SurfacePtr PicturePreload::take() {
    return result_.valid() ? result_.get() : nullptr;
}
