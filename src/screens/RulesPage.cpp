/*
 * Shows the rules as a scrolling page built from a flat list of blocks: headings, paragraphs and
 * one illustrated entry per card kind. The constructor fills the list, handle() changes the scroll
 * offset or closes the page, and paint() lays the blocks out from top to bottom. Only painting
 * reveals how tall the content is, so paint() also sets max_scroll_, which scroll_by() then uses
 * as its limit. Input that arrives between two frames is thus clamped against the layout last
 * painted.
 */
#include "screens/RulesPage.h"

#include <SDL.h>

#include <algorithm>

#include "app/Settings.h"
#include "match/CardKind.h"
#include "screens/MenuLook.h"
#include "screens/ScreenPainter.h"
#include "screens/ScreenStack.h"

namespace {
constexpr int MARGIN_X = 90;
// 1200 - 2 * 90 = 1020 pixels between the margins.
constexpr int CONTENT_W = 1200 - 2 * MARGIN_X;
constexpr int PICTURE_W = 88;
constexpr int PICTURE_H = 120;
constexpr int PICTURE_GAP = 24;
constexpr int BLOCK_GAP = 18;
constexpr int LINE_STEP = 60;  // one arrow key or wheel notch
constexpr Color PANEL{40, 50, 64};
constexpr Color CARD_FALLBACK{200, 200, 200};

// Joins the names without separators, as the brackets already set them apart; an empty list gives
// an empty text.
std::string list_of(const std::vector<CardKind>& kinds) {
    std::string text;
    for (CardKind kind : kinds) text += "【" + CardKinds::name(kind) + "】";
    return text;
}

// What a kind does in plain words, besides the table's short line.
std::string what_it_does(const CardKindInfo& row) {
    // The figures in these sentences are fixed text, so a change to an effect or to the hand limit
    // needs an edit here too. There is no default case: a kind without a sentence falls through to
    // the empty text at the end.
    switch (row.kind) {
        case CardKind::Discard:
            return "随机弃掉对手一张手牌；抽中的若是总部，总部翻开成为明牌。对手的总部已是明牌时，直接摧毁它"
                   "，对手落败。";
        case CardKind::Raid:
            return "先随机弃掉自己一张别的手牌作为代价，再连续两次随机弃掉对手的手牌；抽中总部时总部翻开。";
        case CardKind::SupplyChain:
            return "自己抽 2 张牌（手牌最多 5 张）。";
        case CardKind::QuickSupply:
            return "自己抽 1 张牌。它被对手弃掉，或被自己当作代价弃掉时，主人另得 2 张衍生的【及时补给】。";
        case CardKind::Heal:
            return "把自己已翻开的总部收回手中，重新藏起来；总部没翻开时不能用。";
        case CardKind::Confuse:
            return "随机偷走对手一张手牌；抽中总部时总部翻开。";
        case CardKind::Guerrilla:
            return "往对手手里塞 2 张【障碍】（对手手牌满了就不能用）。";
        case CardKind::Resist:
        // Shares the sentence with Resist; which cards each one cancels is added by card_blocks()
        // from the row's `cancels` list.
        case CardKind::Block:
            return "不能主动打出，留在手里自动生效。";
        case CardKind::Obstacle:
            return "只能由【游击】塞进手里。打出后本回合不能再出牌。";
        case CardKind::Headquarters:
            return "每人一张，被摧毁就输。";
    }
    return {};
}
}  // namespace

// Makes one block per row of CardKinds::all(), in that order. The sentences after the first depend
// on the row's own data, so changed counts or cancel lists show up here without new text.
std::vector<RulesPage::Block> RulesPage::card_blocks() {
    std::vector<Block> blocks;
    for (const CardKindInfo& row : CardKinds::all()) {
        std::string text = what_it_does(row);
        if (!row.cancels.empty())
            text += "对手打出" + list_of(row.cancels) + "时，它从你手中消耗掉，使那张牌无效。";
        if (row.playable && !row.counts_as_play) text += "打出它不计入每回合的两次出牌。";
        if (row.deck_count > 0) {
            text += "牌堆中共 " + std::to_string(row.deck_count) + " 张。";
        } else if (row.kind != CardKind::Headquarters) {
            text += "牌堆中没有这张牌。";
        }
        // The name serves twice, as the block's title and as the key paint() uses for the picture;
        // the table's short description becomes the tag beside the title.
        blocks.push_back(Block{Block::Kind::CardKind, row.name, text, row.name, row.description});
    }
    return blocks;
}

RulesPage::RulesPage() {
    using K = Block::Kind;
    // Fields in order: kind, title, text, picture, tag. Headings use only the title and paragraphs
    // only the text. The last heading introduces the card blocks, so those have to be appended
    // after it.
    blocks_ = {
        {K::Heading, "目标", "", "", ""},
        {K::Paragraph, "",
         "摧毁对手的总部。每人手里都有一张总部；它被对手的牌随机抽中时会翻开成为明牌，明牌总部再被【弃牌】打"
         "中就被摧毁，"
         "它的主人落败。牌堆用完不算结束，也没有回合上限。",
         "", ""},
        {K::Heading, "开局与置换", "", "", ""},
        {K::Paragraph, "",
         "玩家1 先拿 4 张牌，玩家2 拿 5 张，都含总部。两人轮流置换：点选不想要的牌，再按“确认置换”，"
         "选中的牌放回牌堆洗匀，再补回同样多的新牌。总部不能置换。",
         "", ""},
        {K::Heading, "一回合", "", "", ""},
        {K::Paragraph, "",
         "回合开始时抽 1 张牌（手牌最多 5 张；玩家1 的第一回合不抽）。每回合最多打出 2 "
         "张牌，点击手牌即可打出。"
         "打完按“结束回合”。打向对方的牌总是作用在等待的一方。",
         "", ""},
        {K::Heading, "操作", "", "", ""},
        {K::Paragraph, "",
         "鼠标：左键出牌或选牌，右键放大查看卡牌。按键：M 开关音乐，+ 和 - 调音量，F11 或 Alt+Enter 全屏，F1 "
         "打开规则。"
         "从开始菜单进入时还可以只用键盘：1 到 5 选牌或出牌，Enter 确认置换或结束回合，方向键移动选框，Z "
         "或空格放大，"
         "Esc 关闭。",
         "", ""},
        {K::Heading, "卡牌", "", "", ""},
    };
    for (Block& block : card_blocks()) blocks_.push_back(std::move(block));
}

void RulesPage::scroll_by(int delta) {
    // Keeps the offset between 0 and max_scroll_. The inner max() keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    scroll_ = std::clamp(scroll_ + delta, 0, std::max(0, max_scroll_));
}

bool RulesPage::handle(const SDL_Event& event, ScreenStack& stack) {
    switch (event.type) {
        case SDL_MOUSEWHEEL:
            // SDL reports a turn away from the user as positive, while a larger offset moves down
            // the page, hence the minus: y = -2 scrolls 120 pixels down.
            scroll_by(-event.wheel.y * LINE_STEP);
            return true;
        case SDL_MOUSEBUTTONDOWN:
            // A left click closes the page wherever it lands; other buttons are used up without
            // effect.
            if (event.button.button == SDL_BUTTON_LEFT) stack.pop();
            return true;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_TEXTINPUT:
            return true;
        case SDL_KEYDOWN:
            break;
        default:
            return false;
    }
    switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_F1:
            stack.pop();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Tested before pop(), so that Alt+Enter leaves the page open.
            if (event.key.keysym.mod & KMOD_ALT) return false;  // the shell's fullscreen
            stack.pop();
            return true;
        case SDLK_DOWN:
            scroll_by(LINE_STEP);
            return true;
        case SDLK_UP:
            scroll_by(-LINE_STEP);
            return true;
        case SDLK_PAGEDOWN:
        case SDLK_SPACE:
            // A page is one line step short of the view's height, so a strip of 60 pixels stays
            // visible to read on from.
            scroll_by(VIEW.h - LINE_STEP);
            return true;
        case SDLK_PAGEUP:
            scroll_by(-(VIEW.h - LINE_STEP));
            return true;
        case SDLK_HOME:
            scroll_ = 0;
            return true;
        case SDLK_END:
            // 1 << 20 is 1048576, meant to lie beyond any real page length; scroll_by() cuts it
            // down to max_scroll_.
            scroll_by(1 << 20);
            return true;
        default:
            // The program's own keys (music, volume, fullscreen) go on to the shell.
            return false;
    }
}

void RulesPage::paint(ScreenPainter& painter) {
    using Size = ScreenPainter::Size;
    painter.fill(Rect{0, 0, painter.width(), painter.height()}, MenuLook::CURTAIN);

    // The content, laid out for the page's width, drawn within the scrolling view.
    SDL_Surface* target = painter.target();
    const SDL_Rect clip = VIEW.sdl();
    // Blocks scrolled partly out of view are still drawn in full; the clip cuts them off at the
    // view's edges.
    SDL_SetClipRect(target, &clip);
    // The texts are wrapped once: the fonts and the page's width never change.
    if (wrapped_.size() != blocks_.size()) {
        wrapped_.clear();
        for (const Block& block : blocks_) {
            // Card texts stand to the right of the picture and get 1020 - 88 - 24 = 908 pixels;
            // paragraphs get the full 1020. The widths must match the x positions used below.
            const int width =
                block.kind == Block::Kind::CardKind ? CONTENT_W - PICTURE_W - PICTURE_GAP : CONTENT_W;
            wrapped_.push_back(painter.wrap(Size::Small, block.text, width));
        }
    }
    // The first block starts 10 pixels inside the view, and the scroll offset moves the whole
    // layout up. From here on `y` is the top of the next block.
    int y = VIEW.y + 10 - scroll_;
    const int normal = painter.line_height(Size::Normal);
    const int small = painter.line_height(Size::Small);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        switch (block.kind) {
            case Block::Kind::Heading:
                y += BLOCK_GAP / 2;
                painter.text(Size::Normal, block.title, MenuLook::TITLE, MARGIN_X, y);
                y += normal + 4;
                break;
            case Block::Kind::Paragraph:
                for (const std::string& line : wrapped_[b]) {
                    painter.text(Size::Small, line, MenuLook::TEXT, MARGIN_X, y);
                    y += small + 2;
                }
                y += BLOCK_GAP;
                break;
            case Block::Kind::CardKind: {
                const Rect picture{MARGIN_X, y, PICTURE_W, PICTURE_H};
                // When the picture can't be painted, a plain panel with the card's name takes its
                // place, so the layout stays the same.
                if (!painter.picture(block.picture, picture)) {
                    painter.fill(picture, CARD_FALLBACK);
                    painter.text_centred(Size::Small, block.title, Color{20, 20, 20}, picture);
                }
                painter.outline(picture, 2, Color{0, 0, 0});
                const int text_x = MARGIN_X + PICTURE_W + PICTURE_GAP;
                int text_y = y + 4;
                const Point name = painter.text(Size::Normal, block.title, MenuLook::TITLE, text_x, text_y);
                // `name` is the size of the title just drawn: its width places the tag 12 pixels
                // after it, and its height centres the smaller type on the title's line, 2 pixels
                // lower.
                painter.text(Size::Small, "（" + block.tag + "）", MenuLook::HINT, text_x + name.x + 12,
                             text_y + (name.y - painter.line_height(Size::Small)) / 2 + 2);
                text_y += normal + 2;
                for (const std::string& line : wrapped_[b]) {
                    painter.text(Size::Small, line, MenuLook::TEXT, text_x, text_y);
                    text_y += small + 2;
                }
                // The taller of picture and text decides. Text ending 90 pixels below `y` leaves
                // the next block at 120 + 18 = 138; text ending at 150 moves it to 168.
                y = std::max(y + PICTURE_H, text_y) + BLOCK_GAP;
                break;
            }
        }
    }
    // Adding the offset back cancels its subtraction from the starting `y`, so the height is the
    // same at any scroll position.
    const int content_h = y + scroll_ - VIEW.y;
    // Content shorter than the view gives 0, which turns scrolling off and hides the percentage
    // below.
    max_scroll_ = std::max(0, content_h - VIEW.h);
    scroll_ = std::clamp(scroll_, 0, max_scroll_);
    // Lifted before the two bars are painted, as they lie outside the view and would be clipped
    // away.
    SDL_SetClipRect(target, nullptr);

    // The title bar and the foot with the keys, over the content's ends.
    painter.fill(Rect{0, 0, painter.width(), VIEW.y}, PANEL);
    painter.text_centred(Size::Normal, "游戏规则", MenuLook::TITLE, Rect{0, 0, Settings::width, VIEW.y});
    const int foot = VIEW.y + VIEW.h;
    painter.fill(Rect{0, foot, painter.width(), painter.height() - foot}, PANEL);
    std::string hint = "滚轮、方向键或 PageUp/PageDown 翻看，Esc 或单击关闭";
    // Tested first because max_scroll_ is the divisor. Adding half of it rounds to the nearest
    // percent: offset 50 of 300 gives (5000 + 150) / 300 = 17.
    if (max_scroll_ > 0)
        hint += "（" + std::to_string((scroll_ * 100 + max_scroll_ / 2) / max_scroll_) + "%）";
    painter.text_centred(Size::Small, hint, MenuLook::HINT,
                         Rect{0, foot, Settings::width, painter.height() - foot});
}
