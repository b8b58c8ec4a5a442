/*
 * Turns mouse and keyboard input on two buttons into requests on the screen stack. Index 0 is the
 * new match and index 1 the way out, in the focus ring, in activate() and in paint() alike, so the
 * three must stay in step. Clicks act directly by position, while Enter and Space act on the
 * focused button.
 */
#include "screens/EndChoices.h"

#include <vector>

#include "screens/MenuLook.h"
#include "screens/ScreenPainter.h"
#include "screens/ScreenStack.h"

// Both entries can take the focus, so it starts on the first.
EndChoices::EndChoices(bool quits) : quits_(quits), focus_(std::vector<bool>{true, true}) {}

void EndChoices::activate(int index, ScreenStack& stack) {
    if (index == 0) stack.request(ScreenRequest{ScreenRequest::Kind::Again, {}});
    if (index == 1)
        stack.request(
            ScreenRequest{quits_ ? ScreenRequest::Kind::Quit : ScreenRequest::Kind::BackToMenu, {}});
}

bool EndChoices::handle(const SDL_Event& event, ScreenStack& stack) {
    switch (event.type) {
        case SDL_MOUSEMOTION: {
            // As on the start screen: the focus follows the pointer onto a button, not a pointer
            // that rests where it was.
            const int hovered = AGAIN.contains(event.motion.x, event.motion.y)  ? 0
                                : MENU.contains(event.motion.x, event.motion.y) ? 1
                                                                                : -1;
            // The first motion only records where the pointer is. Later ones move the focus when
            // the hovered button changes; leaving a button gives -1, which set() refuses, so the
            // focus stays put.
            if (hovered_seen_ && hovered != hovered_) focus_.set(hovered);
            hovered_ = hovered;
            hovered_seen_ = true;
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return true;
            // The buttons cannot both match: AGAIN ends at x = 370 + 220 = 590 and MENU starts at
            // 610.
            if (AGAIN.contains(event.button.x, event.button.y)) activate(0, stack);
            if (MENU.contains(event.button.x, event.button.y)) activate(1, stack);
            return true;
        // Used up without effect, so they don't reach whatever lies below this screen.
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_TEXTINPUT:
            return true;
        case SDL_KEYDOWN:
            break;
        default:
            return false;
    }
    switch (event.key.keysym.sym) {
        case SDLK_LEFT:
        case SDLK_UP:
            focus_.previous();
            return true;
        case SDLK_RIGHT:
        case SDLK_DOWN:
        case SDLK_TAB:
            focus_.next();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (event.key.keysym.mod & KMOD_ALT) return false;  // the shell's fullscreen
            activate(focus_.current(), stack);
            return true;
        case SDLK_SPACE:
            activate(focus_.current(), stack);
            return true;
        case SDLK_ESCAPE:
            // Escape takes the second choice, whichever button has the focus.
            activate(1, stack);
            return true;
        default:
            return false;
    }
}

void EndChoices::paint(ScreenPainter& painter) {
    MenuLook::paint_button(painter, AGAIN, "再来一局", focus_.current() == 0);
    MenuLook::paint_button(painter, MENU, quits_ ? "退出" : "返回菜单", focus_.current() == 1);
}
