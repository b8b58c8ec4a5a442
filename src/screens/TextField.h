#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

// One line of typed text, such as a server address or a match code: typed characters (SDL's text
// input) and pasted text are added at the end, Backspace takes the last character away. Only
// printable ASCII is kept: a pasted line loses its line breaks and anything else, and the text
// never grows beyond its limit.
class TextField {
  public:
    explicit TextField(std::size_t limit = 64) : limit_(limit) {}

    const std::string& text() const { return text_; }
    void set_text(const std::string& text);
    void clear() { text_.clear(); }

    // Adds what was typed or pasted; true when the text changed.
    bool insert(const std::string& typed);
    // Takes away the last character; true when there was one.
    bool erase_last();
    // Handles a key or text event for this field: typing, Backspace, Ctrl+V (the clipboard);
    // true when the event was one of those.
    bool handle(const SDL_Event& event);

  private:
    std::string text_;
    std::size_t limit_;
};
