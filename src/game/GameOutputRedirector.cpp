/*
 * Copies each write into the game log before forwarding it; text that is only white space skips
 * the log.
 */
#include "game/GameOutputRedirector.h"

#include "app/Utf8.h"
#include "game/Kestrava.h"

void GameOutputRedirector::write(std::string_view text) {
    std::string trimmed = Utf8::trim(text);
    if (!trimmed.empty()) game.add_log_message(trimmed);
    original_stdout.write(text);
}

void GameOutputRedirector::flush() {
    original_stdout.flush();
}
