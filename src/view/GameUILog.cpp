// The log panel layer of the view: the newest game-log messages in a framed panel on the left,
// laid out by LogLayout.
#include "media/Drawing.h"
#include "media/TextRenderer.h"
#include "view/GameUI.h"
#include "view/LogLayout.h"

namespace {
constexpr Color PANEL_FILL{245, 245, 245};
constexpr Color BLACK{0, 0, 0};
}  // namespace

void GameUI::draw_game_log() {
    Drawing::fill(canvas(), log_area_rect, PANEL_FILL);
    Drawing::outline(canvas(), log_area_rect, 2, BLACK);
    const int line_height = TextRenderer::line_height(small_font.get());
    // Only the lines that fit are rendered; the rest would be discarded anyway.
    for (const LogLayout::Line& line :
         LogLayout::layout(feed.table_log(), max_log_lines, line_height, log_area_rect)) {
        put_text(small_font, line.text, BLACK, line.x, line.y);
    }
}
