// The table layers of the view: background, information lines, the waiting player's backs, the
// deck, the revealed Headquarters, the current hand, the buttons, the mulligan marks, a network
// match's connection lines with the link to a free seat and its QR code, the victory screen and
// the running animation. Each draws onto the canvas, the window or a kept frame.
#include "view/GameUI.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "media/Drawing.h"
#include "media/QrCode.h"
#include "media/WordWrap.h"
#include "view/CardCatalogue.h"
#include "view/CardRenderer.h"

namespace {
constexpr Color BACKGROUND_FILL{245, 245, 220};
constexpr Color BLACK{0, 0, 0};
constexpr Color WHITE{255, 255, 255};
constexpr Color BACK_FILL{100, 100, 100};
constexpr int THINKING_GAP = 18;
constexpr Color DECK_FILL{50, 50, 180};
constexpr Color EMPTY_DECK_OUTLINE{150, 150, 150};
constexpr Color BUTTON_GREEN{34, 139, 34};
constexpr Color BUTTON_GREY{100, 100, 100};
constexpr Color CONFIRM_FILL{70, 140, 220};
constexpr Color SELECTION{140, 255, 160};
constexpr Color SELECTION_UNDERLAY{140, 255, 160, 150};
constexpr Color DESCRIPTION_TEXT{50, 50, 50};
constexpr Color NOT_RETURNABLE_TEXT{255, 0, 0};
constexpr Color VICTORY_GOLD{255, 215, 0};
constexpr Uint8 VICTORY_DARKENING = 200;

constexpr int INFO_X = 20;
constexpr int INFO_TOP = 20;
constexpr int INFO_LINE_STEP = 35;
constexpr int DECK_STACK_MAX = 5;
constexpr int DECK_STACK_STEP = 2;
constexpr int HAND_DESCRIPTION_WIDTH = 12;
constexpr int SELECTION_MARGIN = 4;
constexpr Point MULLIGAN_BANNER_POS{20, 500};
constexpr int CONNECTION_CENTRE_X =
    (BoardGeometry::log_area_rect.x + BoardGeometry::log_area_rect.w + BoardGeometry::deck_x) / 2;
constexpr int CONNECTION_TOP = BoardGeometry::top_y + BoardGeometry::card_h + 30;
// The link to the free seat sits under the connection's lines, and its QR code under the link,
// in dark modules on a light square (quiet zone included), as large as the band above the hand
// allows within these module sizes.
constexpr int LINK_GAP = 6;
constexpr int QR_GAP = 12;
constexpr int QR_BOTTOM = BoardGeometry::hand_y - 10;
constexpr int QR_MODULE_MIN = 4;
constexpr int QR_MODULE_MAX = 6;
constexpr Color QR_DARK{20, 20, 20};
constexpr Color QR_LIGHT{255, 255, 255};
constexpr Rect DECK_RECT{BoardGeometry::deck_x, BoardGeometry::deck_y, BoardGeometry::card_w,
                         BoardGeometry::card_h};

// The two places of a revealed Headquarters: the waiting player's top right, the current
// player's bottom left, each with its fallback fill.
constexpr Point OPPONENT_HQ{Settings::width - 280, 100};
constexpr Color OPPONENT_HQ_FILL{180, 0, 0};
constexpr Point OWN_HQ{20, Settings::height - 300};
constexpr Color OWN_HQ_FILL{0, 0, 180};
constexpr int HQ_OUTLINE = 3;
constexpr int HQ_LABEL_GAP = 6;

Rect card_rect_at(int x, int y) {
    return Rect{x, y, BoardGeometry::card_w, BoardGeometry::card_h};
}

bool is_headquarters(const Card& card) {
    return card.name == CardCatalogue::HEADQUARTERS;
}

}  // namespace

GameUI::GameUI(const TableFeed& feed, SDL_Surface* screen, const Looks& looks)
    : feed(feed),
      screen(screen),
      font(looks.font),
      small_font(looks.small_font),
      victory_font(looks.victory_font),
      deck_image(looks.deck_image),
      card_back_image(looks.card_back_image),
      background_image(looks.background_image) {}

void GameUI::open_zoom(const CardPtr& card, const SharedSurface& picture) {
    zoom_shows_back = false;
    zoom_card = card;
    zoom_surface = picture ? picture : card->image;
}

void GameUI::open_zoom_on_back() {
    zoom_card = std::make_shared<Card>("");
    zoom_card->image = card_back_image;
    zoom_surface = card_back_image;
    zoom_shows_back = true;
}

void GameUI::close_zoom() {
    zoom_shows_back = false;
    zoom_card.reset();
    zoom_surface.reset();
}

SDL_Surface* GameUI::text(const SharedFont& text_font, const std::string& content, Color color) {
    return texts_.render(text_font, content, color);
}

// Text with its top-left corner at (x, y); nothing when it can't render.
void GameUI::put_text(const SharedFont& text_font, const std::string& content, Color color, int x, int y) {
    if (SDL_Surface* rendered = text(text_font, content, color)) Drawing::blit(rendered, canvas(), x, y);
}

// Text centred at (cx, cy), halves rounded down.
void GameUI::put_text_centred(const SharedFont& text_font, const std::string& content, Color color, int cx,
                              int cy) {
    if (SDL_Surface* rendered = text(text_font, content, color)) {
        Drawing::blit(rendered, canvas(), cx - rendered->w / 2, cy - rendered->h / 2);
    }
}

// A picture scaled to one card and copied to (x, y); false when there is no picture or either
// step fails, so the caller draws its fallback.
bool GameUI::put_card_picture(const SharedSurface& picture, int x, int y) {
    SDL_Surface* scaled = pictures_.scaled(picture, BoardGeometry::card_w, BoardGeometry::card_h, false);
    return scaled && Drawing::blit(scaled, canvas(), x, y);
}

void GameUI::draw_headquarters_place(int seat, Point pos, Color fallback, const char* label_prefix) {
    const SeatView view = feed.table_state().view;
    if (view.headquarters[seat] != HeadquartersState::Revealed) return;
    const Rect rect = card_rect_at(pos.x, pos.y);
    if (!put_card_picture(feed.cached_image(CardCatalogue::HEADQUARTERS), rect.x, rect.y))
        Drawing::fill(canvas(), rect, fallback);
    Drawing::outline(canvas(), rect, HQ_OUTLINE, BLACK);
    put_text(small_font, label_prefix + view.names[seat] + ")", WHITE, rect.x,
             rect.y + rect.h + HQ_LABEL_GAP);
}

void GameUI::draw_player_info() {
    const SeatView view = feed.table_state().view;
    const std::vector<std::string> lines = {
        "当前玩家: " + view.names[view.current_seat],
        "本回合出牌: " + std::to_string(view.plays_this_turn) + "/" + std::to_string(view.max_plays_per_turn),
        "对手手牌: " + std::to_string(view.other_hand_size) + " 张",
        "牌堆剩余: " + std::to_string(view.deck_size) + " 张",
        "",
        "右击可以查看卡牌详细信息",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_text(font, lines[i], BLACK, INFO_X, INFO_TOP + INFO_LINE_STEP * static_cast<int>(i));
    }
}

void GameUI::draw_opponent_hand_backs() {
    const int count = static_cast<int>(feed.table_state().view.other_hand_size);
    if (count == 0) return;
    // One scaled back serves every slot.
    SDL_Surface* back =
        pictures_.scaled(card_back_image, BoardGeometry::card_w, BoardGeometry::card_h, false);
    for (int k = count - 1; k >= 0; --k) {
        const Rect slot = BoardGeometry::top_slot(k);
        if (back && Drawing::blit(back, canvas(), slot.x, slot.y)) continue;
        Drawing::fill(canvas(), slot, BACK_FILL);
        Drawing::outline(canvas(), slot, 2, BLACK);
    }
}

// The deck as a stack of up to five copies, each 2 pixels lower-right of the one before, framed
// at the anchor, with the card count above it.
void GameUI::draw_deck() {
    const int size = static_cast<int>(feed.table_state().view.deck_size);
    if (size > 0) {
        const int copies = std::min(DECK_STACK_MAX, size);
        const SharedSurface& picture = deck_image ? deck_image : card_back_image;
        SDL_Surface* scaled = pictures_.scaled(picture, BoardGeometry::card_w, BoardGeometry::card_h, false);
        bool drawn = scaled != nullptr;
        for (int i = 0; drawn && i < copies; ++i) {
            drawn = Drawing::blit(scaled, canvas(), DECK_RECT.x + DECK_STACK_STEP * i,
                                  DECK_RECT.y + DECK_STACK_STEP * i);
        }
        if (!drawn) {
            for (int i = 0; i < copies; ++i) {
                Drawing::fill(
                    canvas(),
                    card_rect_at(DECK_RECT.x + DECK_STACK_STEP * i, DECK_RECT.y + DECK_STACK_STEP * i),
                    DECK_FILL);
            }
        }
        Drawing::outline(canvas(), DECK_RECT, 2, BLACK);
    } else {
        Drawing::outline(canvas(), DECK_RECT, 2, EMPTY_DECK_OUTLINE);
    }
    put_text_centred(font, std::to_string(size), BLACK, DECK_RECT.x + DECK_RECT.w / 2, DECK_RECT.y - 15);
}

void GameUI::draw_opponent_headquarters() {
    draw_headquarters_place(1 - feed.table_state().view.seat, OPPONENT_HQ, OPPONENT_HQ_FILL, "(");
}

void GameUI::draw_own_headquarters() {
    draw_headquarters_place(feed.table_state().view.seat, OWN_HQ, OWN_HQ_FILL, "(我: ");
}

// The current hand, face up in the bottom row. Cards with a picture show it; cards without one
// get a coloured fill with the name above the centre and the description's first line below it.
void GameUI::draw_player_hand() {
    const TableState state = feed.table_state();
    const SeatView& view = state.view;
    const bool mulligan = view.phase == MatchPhase::Mulligan;
    // No selection is shown while the other seat is free: nothing can be chosen yet.
    const bool choosing = mulligan && !state.awaiting_opponent;
    for (int i = 0; i < static_cast<int>(view.own_hand.size()); ++i) {
        const CardPtr shown = feed.card_for(view.own_hand[i]);
        const Card& card = *shown;
        const Rect slot = BoardGeometry::bottom_slot(i);
        const int cx = slot.x + slot.w / 2;
        const int cy = slot.y + slot.h / 2;

        if (choosing && view.mulligan_selection.contains(i)) {
            SurfacePtr underlay =
                Drawing::create_alpha_surface(slot.w + 2 * SELECTION_MARGIN, slot.h + 2 * SELECTION_MARGIN);
            if (underlay) {
                Drawing::fill_all(underlay.get(), SELECTION_UNDERLAY);
                Drawing::blit(underlay.get(), canvas(), slot.x - SELECTION_MARGIN, slot.y - SELECTION_MARGIN);
            }
        }

        if (put_card_picture(card.image, slot.x, slot.y)) {
            Drawing::outline(canvas(), slot, 2, BLACK);
        } else {
            Color fill = CardRenderer::DEFAULT_FILL;
            if (card.derived) fill = CardRenderer::DERIVED_FILL;
            if (is_headquarters(card)) fill = CardRenderer::HEADQUARTERS_FILL;
            Drawing::fill(canvas(), slot, fill);
            Drawing::outline(canvas(), slot, 2, BLACK);
            // A picture that failed to scale or copy leaves a plain card without text.
            if (!card.image && !is_headquarters(card)) {
                put_text_centred(small_font, card.name, BLACK, cx, cy - 10);
                if (!card.description.empty()) {
                    const std::vector<std::string> lines =
                        WordWrap::wrap(card.description, HAND_DESCRIPTION_WIDTH);
                    if (!lines.empty()) {
                        put_text_centred(small_font, lines.front(), DESCRIPTION_TEXT, cx, cy + 10);
                    }
                }
            }
        }

        if (mulligan && is_headquarters(card)) {
            put_text_centred(small_font, "不可置换", NOT_RETURNABLE_TEXT, cx, slot.y + 130);
        }
    }
}

// The end-turn button, grey while anything moves or waits to move, or while the other side is
// on its move, with a line saying so beneath it when there is one.
void GameUI::draw_ui_elements() {
    const TableState state = feed.table_state();
    const Rect& button = state.end_turn_btn_rect;
    Drawing::fill(canvas(), button, state.animating || state.other_to_move ? BUTTON_GREY : BUTTON_GREEN);
    put_text_centred(font, "结束回合", WHITE, button.x + button.w / 2, button.y + button.h / 2);
    if (!state.waiting_line.empty())
        put_text_centred(small_font, state.waiting_line, BLACK, button.x + button.w / 2,
                         button.y + button.h + THINKING_GAP);
}

// The connection's lines, centred in the free band between the log panel and the deck, under
// the top row.
void GameUI::draw_connection_lines() {
    const std::vector<std::string> lines = feed.table_state().connection_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_text_centred(font, lines[i], BLACK, CONNECTION_CENTRE_X,
                         CONNECTION_TOP + INFO_LINE_STEP * static_cast<int>(i));
    }
}

// The link to the free seat and its QR code, under the connection's lines, while the other
// player has not joined.
void GameUI::draw_join_link() {
    const TableState state = feed.table_state();
    if (state.join_link.empty()) return;
    if (!join_code_ || join_code_->first != state.join_link) {
        std::optional<QrCode> code = QrCode::encode(state.join_link);
        if (!code) {
            join_code_.reset();
        } else {
            join_code_.emplace(state.join_link, std::move(*code));
        }
    }
    const int lines = static_cast<int>(state.connection_lines.size());
    const int last_centre = CONNECTION_TOP + INFO_LINE_STEP * (lines - 1);
    int top = lines > 0 ? last_centre + INFO_LINE_STEP / 2 + LINK_GAP : CONNECTION_TOP;
    if (SDL_Surface* line = text(small_font, state.join_link, BLACK)) {
        Drawing::blit(line, canvas(), CONNECTION_CENTRE_X - line->w / 2, top);
        top += line->h;
    }
    if (!join_code_) return;
    const QrCode& code = join_code_->second;
    top += QR_GAP;
    const int modules = code.size() + 2 * QrCode::QUIET_ZONE;
    const int module = std::clamp((QR_BOTTOM - top) / modules, QR_MODULE_MIN, QR_MODULE_MAX);
    const int side = modules * module;
    const int left = CONNECTION_CENTRE_X - side / 2;
    Drawing::fill(canvas(), Rect{left, top, side, side}, QR_LIGHT);
    const int origin_x = left + QrCode::QUIET_ZONE * module;
    const int origin_y = top + QrCode::QUIET_ZONE * module;
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.dark(x, y))
                Drawing::fill(canvas(), Rect{origin_x + x * module, origin_y + y * module, module, module},
                              QR_DARK);
        }
    }
}

// The confirm button and selection frames while the current player is still choosing, and the
// banner naming whose mulligan it is. Until the other player has joined nothing can be chosen:
// no button, no frames, and the banner says what the mulligan waits for.
void GameUI::draw_mulligan_ui() {
    const TableState state = feed.table_state();
    const SeatView& view = state.view;
    // The seat choosing now: the seat at the table, unless the computer is choosing.
    const std::string& name = view.names[view.current_seat];
    const bool done = view.mulligan_done[view.current_seat];

    if (!done && view.current_seat == view.seat && !state.awaiting_opponent) {
        const Rect& button = state.confirm_mulligan_btn_rect;
        Drawing::fill(canvas(), button, CONFIRM_FILL);
        if (SDL_Surface* label = text(small_font, "确认置换", WHITE)) {
            Drawing::blit(label, canvas(), button.x + (button.w - label->w) / 2,
                          button.y + (button.h - label->h) / 2);
        }
        const int hand_size = static_cast<int>(view.own_hand.size());
        for (int i : view.mulligan_selection) {
            if (i < 0 || i >= hand_size) continue;
            const Rect slot = BoardGeometry::bottom_slot(i);
            Drawing::outline(canvas(),
                             Rect{slot.x - SELECTION_MARGIN, slot.y - SELECTION_MARGIN,
                                  slot.w + 2 * SELECTION_MARGIN, slot.h + 2 * SELECTION_MARGIN},
                             4, SELECTION);
        }
    }

    const std::string banner =
        state.awaiting_opponent ? std::string("手牌置换阶段 - 对手加入后开始")
                                : "手牌置换阶段 - " + name +
                                      (done ? std::string(" (已完成)") : std::string(" (请选择要置换的牌)"));
    put_text(font, banner, BLACK, MULLIGAN_BANNER_POS.x, MULLIGAN_BANNER_POS.y);
}

void GameUI::draw_victory_screen() {
    Drawing::darken_surface_alpha(canvas(), VICTORY_DARKENING);
    const int cx = Settings::width / 2;
    const SeatView view = feed.table_state().view;
    const std::string title =
        view.winner ? "恭喜" + view.names[*view.winner] + " 获胜!" : std::string("平局");
    put_text_centred(victory_font, title, VICTORY_GOLD, cx, 350);
    if (!victory_hint.empty()) put_text_centred(font, victory_hint, WHITE, cx, 450);
    // A network match's word about another match (none for a match on this computer).
    const std::vector<std::string> lines = feed.table_state().connection_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_text_centred(font, lines[i], WHITE, cx,
                         (victory_hint.empty() ? 450 : 490) + INFO_LINE_STEP * static_cast<int>(i));
    }
}

void GameUI::draw_animating_card() {
    if (Animation* moving = feed.running_animation()) {
        moving->draw(canvas(), font.get(), small_font.get(), card_back_image.get());
    }
}

// Background: the picture smooth-scaled to the window, or the plain fill when there is none or
// scaling or copying it fails.
void GameUI::draw_background() {
    SDL_Surface* scaled = pictures_.scaled(background_image, Settings::width, Settings::height, true);
    if (!scaled || !Drawing::blit(scaled, canvas(), 0, 0)) Drawing::fill_all(canvas(), BACKGROUND_FILL);
}

// Every layer under the running animation: background, the table while the match is on, the log
// panel, and the victory screen once it is decided.
void GameUI::draw_table_layers() {
    const SeatView view = feed.table_state().view;
    const bool decided = view.phase == MatchPhase::Decided;
    draw_background();
    if (!decided) {
        draw_player_info();
        draw_opponent_hand_backs();
        draw_deck();
        draw_opponent_headquarters();
        draw_own_headquarters();
        draw_player_hand();
        draw_ui_elements();
        if (view.phase == MatchPhase::Mulligan) draw_mulligan_ui();
        draw_connection_lines();
        draw_join_link();
    }
    draw_game_log();
    if (decided) draw_victory_screen();
}
