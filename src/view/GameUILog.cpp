// The log panel layer of the view: the newest game-log messages in a framed panel on the left,
// laid out by LogLayout and rendered anew in every frame.
#include "game/Kestrava.h"
#include "media/Drawing.h"
#include "media/TextRenderer.h"
#include "view/GameUI.h"
#include "view/LogLayout.h"

namespace {
constexpr Color PANEL_FILL{245, 245, 245};
constexpr Color BLACK{0, 0, 0};
}  // namespace

void GameUI::draw_game_log() {
    Drawing::fill(screen, log_area_rect, PANEL_FILL);
    Drawing::outline(screen, log_area_rect, 2, BLACK);
    const int line_height = TextRenderer::line_height(small_font.get());
    // Only the lines that fit are rendered; the rest would be discarded anyway.
    for (const LogLayout::Line& line :
         LogLayout::layout(game.log_messages, max_log_lines, line_height, log_area_rect)) {
        SurfacePtr rendered = TextRenderer::render(small_font.get(), line.text, BLACK);
        if (rendered) Drawing::blit(rendered.get(), screen, line.x, line.y);
    }
}
