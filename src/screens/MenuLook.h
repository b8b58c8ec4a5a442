#pragma once

#include <string>

#include "app/Rect.h"
#include "media/Color.h"
#include "screens/ScreenPainter.h"

// The look the screens share: their colours and how a button and a text field are painted, with
// the keyboard focus as a gold frame around the focused one.
namespace MenuLook {
constexpr Color CURTAIN{28, 36, 48};
constexpr Color TITLE{255, 215, 0};
constexpr Color TEXT{235, 235, 235};
constexpr Color HINT{170, 180, 190};
constexpr Color FAILURE{255, 130, 110};
constexpr Color BUTTON{34, 110, 60};
constexpr Color BUTTON_TEXT{255, 255, 255};
constexpr Color FIELD{250, 250, 245};
constexpr Color FIELD_TEXT{20, 20, 20};
constexpr Color FOCUS{255, 215, 0};
constexpr int FOCUS_WIDTH = 4;
constexpr int FOCUS_GAP = 5;

// The focus frame: a gold outline just outside `rect`.
inline void paint_focus(ScreenPainter& painter, const Rect& rect) {
    painter.outline(
        Rect{rect.x - FOCUS_GAP, rect.y - FOCUS_GAP, rect.w + 2 * FOCUS_GAP, rect.h + 2 * FOCUS_GAP},
        FOCUS_WIDTH, FOCUS);
}

inline void paint_button(ScreenPainter& painter, const Rect& rect, const std::string& label, bool focused) {
    painter.fill(rect, BUTTON);
    painter.text_centred(ScreenPainter::Size::Normal, label, BUTTON_TEXT, rect);
    if (focused) paint_focus(painter, rect);
}

// A text field: its name on the left, the typed text in a light box, a caret while focused.
inline void paint_field(ScreenPainter& painter, const Rect& rect, const std::string& name,
                        const std::string& text, bool focused) {
    const Point name_size = painter.measure(ScreenPainter::Size::Normal, name);
    painter.text(ScreenPainter::Size::Normal, name, TEXT, rect.x - name_size.x - 16,
                 rect.y + (rect.h - name_size.y) / 2);
    painter.fill(rect, FIELD);
    const std::string shown = focused ? text + "|" : text;
    const Point size = painter.measure(ScreenPainter::Size::Normal, shown);
    painter.text(ScreenPainter::Size::Normal, shown, FIELD_TEXT, rect.x + 12, rect.y + (rect.h - size.y) / 2);
    if (focused) paint_focus(painter, rect);
}
}  // namespace MenuLook
