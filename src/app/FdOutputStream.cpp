/*
 * Hands text to the descriptor, looping because write() may accept only part of it.
 */
#include "app/FdOutputStream.h"

#include <unistd.h>

#include <cerrno>

void FdOutputStream::write(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd_, data, left);
        // A signal interrupted the call before anything was written, so try again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // closed pipe, no console: drop the rest
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
