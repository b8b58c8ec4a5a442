/*
 * Hides the table behind an opaque fill and waits for the next player to lift it. A left click,
 * Enter or Space asks the stack to pop the screen; other mouse events and text input are
 * swallowed, and the remaining keys are passed on.
 */
#include "screens/HandOverCurtain.h"

#include "app/Settings.h"
#include "screens/MenuLook.h"
#include "screens/ScreenPainter.h"
#include "screens/ScreenStack.h"

bool HandOverCurtain::handle(const SDL_Event& event, ScreenStack& stack) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Other buttons are used up as well, but leave the curtain down.
            if (event.button.button == SDL_BUTTON_LEFT) stack.pop();
            return true;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_TEXTINPUT:
            return true;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    // Alt+Enter must not lift the curtain, or switching to fullscreen would show
                    // the hands.
                    if (event.key.keysym.mod & KMOD_ALT) return false;  // the shell's fullscreen
                    stack.pop();
                    return true;
                case SDLK_SPACE:
                    stack.pop();
                    return true;
                default:
                    // Music, volume, fullscreen and the rules keep working behind the curtain;
                    // every other key waits for the next player.
                    return false;
            }
        default:
            return false;
    }
}

void HandOverCurtain::paint(ScreenPainter& painter) {
    using Size = ScreenPainter::Size;
    // Painted first and over the painter's full size, so nothing of the table shows around the
    // texts.
    painter.fill(Rect{0, 0, painter.width(), painter.height()}, MenuLook::CURTAIN);
    painter.text_centred(Size::Large, next_player_, MenuLook::TITLE, Rect{0, 260, Settings::width, 110});
    painter.text_centred(Size::Normal, line(), MenuLook::TEXT, Rect{0, 400, Settings::width, 50});
    painter.text_centred(Size::Small, "另一位玩家请勿看屏幕", MenuLook::HINT,
                         Rect{0, 470, Settings::width, 30});
}
