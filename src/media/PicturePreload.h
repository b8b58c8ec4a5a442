#pragma once

#include <filesystem>
#include <future>

#include "media/SdlHandles.h"

// Decodes one picture on a thread of its own, begun before SDL starts, so that on a machine with
// more than one core the decoding of the large table background overlaps SDL's start and the
// opening of the window (it used to come after both). The start-up takes the picture when it gets
// to it; destroying the preload waits for its thread.
class PicturePreload {
  public:
    // Starts ImageLoader::decode_for_fitting(path, width, height). Without a thread to be had,
    // the picture is decoded by take() instead.
    PicturePreload(std::filesystem::path path, int width, int height);
    ~PicturePreload();
    PicturePreload(const PicturePreload&) = delete;
    PicturePreload& operator=(const PicturePreload&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Waits for the picture and hands it over: nullptr when it could not be decoded, or when it
    // was taken before.
    SurfacePtr take();

  private:
    std::filesystem::path path_;
    std::future<SurfacePtr> result_;
};
