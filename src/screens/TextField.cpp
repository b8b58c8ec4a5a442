/*
 * Turns SDL text and key events into edits at the end of one bounded string; typed, pasted and
 * preset text all pass through the filter in insert.
 */
#include "screens/TextField.h"

void TextField::set_text(const std::string& text) {
    text_.clear();
    insert(text);
}

bool TextField::insert(const std::string& typed) {
    const std::size_t before = text_.size();
    for (char ch : typed) {
        if (text_.size() >= limit_) break;
        // Addresses and codes are plain ASCII; surrounding spaces of a paste are dropped.
        if (ch > ' ' && ch < 0x7f) text_ += ch;
    }
    return text_.size() != before;
}

bool TextField::erase_last() {
    if (text_.empty()) return false;
    text_.pop_back();
    return true;
}

bool TextField::handle(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) {
        insert(event.text.text);
        return true;
    }
    if (event.type != SDL_KEYDOWN) return false;
    const SDL_Keycode key = event.key.keysym.sym;
    if (key == SDLK_BACKSPACE) {
        erase_last();
        // Backspace counts as handled even on an empty field, so the result doesn't tell whether
        // the text changed.
        return true;
    }
    if (key == SDLK_v && (event.key.keysym.mod & KMOD_CTRL)) {
        if (char* pasted = SDL_GetClipboardText()) {
            insert(pasted);
            // SDL allocates the clipboard text for the caller, so it is released here, after
            // insert has copied from it.
            SDL_free(pasted);
        }
        return true;
    }
    return false;
}
