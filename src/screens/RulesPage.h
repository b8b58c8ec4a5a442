#pragma once

#include <string>
#include <vector>

#include "app/Rect.h"
#include "screens/ModalScreen.h"

// The rules page: the goal, the mulligan, a turn, the controls, and one entry per card kind
// with its picture, its name and what it does, taken from the card-kind table so that the page
// and the rules cannot disagree. It covers the window; the part below its title bar scrolls with
// the wheel, the arrow keys, PageUp/PageDown, Home and End. Esc, Enter or a left click closes it.
class RulesPage : public ModalScreen {
  public:
    // One piece of the page: a heading, a paragraph, or a card kind's entry.
    struct Block {
        enum class Kind { Heading, Paragraph, CardKind } kind;
        std::string title;    // the heading, or the kind's name
        std::string text;     // the paragraph, or what the kind does
        std::string picture;  // the kind's picture name (its name) for a card entry
        std::string tag;      // the kind's short line, as its card shows it
    };

    RulesPage();

    bool handle(const SDL_Event& event, ScreenStack& stack) override;
    void paint(ScreenPainter& painter) override;

    // The page's content in reading order (for tests and the painter).
    const std::vector<Block>& blocks() const { return blocks_; }
    // What a card kind's entry says it does: the table's line and the facts its row holds.
    static std::vector<Block> card_blocks();
    int scroll() const { return scroll_; }
    // The highest scroll: the content's height beyond the visible part (known after a paint).
    int max_scroll() const { return max_scroll_; }
    static constexpr Rect VIEW{0, 80, 1200, 660};

  private:
    void scroll_by(int delta);
    std::vector<Block> blocks_;
    std::vector<std::vector<std::string>> wrapped_;  // each block's text in lines, once painted
    int scroll_ = 0;
    int max_scroll_ = 0;
};
