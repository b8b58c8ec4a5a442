/*
 * Turns a string of bytes into frames of SDL input for a running game. next_frame reads a header
 * that sets the number of events and of quiet frames after them; event then reads a kind byte and
 * the point or key it calls for. Points are placed by the card slots and the game's current button
 * rectangles, so the same bytes give the same input only against the same game state. The read
 * position and the quiet frames left carry over between calls.
 */
#include "sim/ByteEventDecoder.h"

#include <utility>

#include "app/BoardGeometry.h"
#include "game/Kestrava.h"
#include "sim/EventFactory.h"

namespace {
constexpr SDL_Keycode KEYS[] = {SDLK_m,       SDLK_PLUS,     SDLK_EQUALS, SDLK_MINUS,  SDLK_UNDERSCORE,
                                SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_a,      SDLK_ESCAPE, SDLK_F4};
}

ByteEventDecoder::ByteEventDecoder(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

// Past the end it gives 0, so an event cut short still decodes: a point of three zeros is the top
// left corner of bottom slot 0.
std::uint8_t ByteEventDecoder::take() {
    return exhausted() ? 0 : bytes_[position_++];
}

// Takes three bytes in every mode, so the mode does not shift the bytes of later events. The
// remainders need rectangles with a width and height above 0.
Point ByteEventDecoder::point(const Kestrava& game) {
    const std::uint8_t mode = take();
    const std::uint8_t a = take();
    const std::uint8_t b = take();
    const int slot = a % BoardGeometry::max_cards;
    switch (mode % 8) {
        case 0:
        case 1: {  // inside a bottom-row slot
            const Rect r = BoardGeometry::bottom_slot(slot);
            return Point{r.x + b % r.w, r.y + (a * 7 + b) % r.h};
        }
        case 2: {  // inside a top-row slot
            const Rect r = BoardGeometry::top_slot(slot);
            return Point{r.x + b % r.w, r.y + (a * 7 + b) % r.h};
        }
        case 3: {  // inside a button
            const Rect r = (a & 1) ? game.end_turn_btn_rect : game.confirm_mulligan_btn_rect;
            return Point{r.x + b % r.w, r.y + b % r.h};
        }
        case 4: {  // on or beside an edge of a slot or button, where the hit tests decide
            const Rect targets[] = {BoardGeometry::bottom_slot(slot), BoardGeometry::top_slot(slot),
                                    game.end_turn_btn_rect, game.confirm_mulligan_btn_rect};
            // With a = 0x20 and b = 6 the target is number 2, the end-turn button, and the point
            // xs[2], ys[1]: its last column and first row, just inside.
            const Rect r = targets[(a >> 4) % 4];
            const int xs[] = {r.x - 1, r.x, r.x + r.w - 1, r.x + r.w};
            const int ys[] = {r.y - 1, r.y, r.y + r.h - 1, r.y + r.h};
            return Point{xs[b % 4], ys[(b >> 2) % 4]};
        }
        case 5:  // any 16-bit position, far outside the window included
            return Point{static_cast<std::int16_t>((a << 8) | b), static_cast<std::int16_t>((b << 8) | a)};
        default:  // anywhere in or just around the window
            return Point{(a * 5 + (b & 3)) - 20, (b * 3 + (a & 3)) - 20};
    }
}

SDL_Event ByteEventDecoder::event(const Kestrava& game) {
    const std::uint8_t kind = take();
    switch (kind % 8) {
        case 0:
        case 1:
        case 2: {
            Point at = point(game);
            return EventFactory::mouse_press(SDL_BUTTON_LEFT, at.x, at.y);
        }
        case 3: {
            Point at = point(game);
            return EventFactory::mouse_press(SDL_BUTTON_RIGHT, at.x, at.y);
        }
        case 4: {  // any button number, the middle button, the side buttons and 0 included
            Point at = point(game);
            return EventFactory::mouse_press((kind >> 3) % 8, at.x, at.y);
        }
        case 5: {
            const std::uint8_t key = take();
            return EventFactory::key_press(KEYS[key % std::size(KEYS)], (kind & 0x80) != 0);
        }
        case 6: {
            const std::uint8_t key = take();
            // The low byte is read first, in its own statement. Two bytes cannot reach F4 or the
            // keypad keys, whose SDL codes are larger; those come from KEYS.
            return EventFactory::key_press(static_cast<SDL_Keycode>(key | (take() << 8)), false);
        }
        default: {
            Point at = point(game);
            switch ((kind >> 3) % 4) {
                case 0:
                    return EventFactory::mouse_motion(at.x, at.y);
                case 1:
                    return EventFactory::mouse_release(SDL_BUTTON_LEFT, at.x, at.y);
                case 2:
                    // The low byte of x is read as signed: 200 becomes -56.
                    return EventFactory::wheel(static_cast<std::int8_t>(at.x & 0xFF));
                default:
                    return EventFactory::key_release(KEYS[take() % std::size(KEYS)]);
            }
        }
    }
}

std::optional<std::vector<SDL_Event>> ByteEventDecoder::next_frame(const Kestrava& game) {
    // Checked before the quiet frames, so any still left are dropped once the bytes run out. An
    // empty frame lets an animation go on; no value means the end.
    if (exhausted()) {
        if (game.is_animating()) return std::vector<SDL_Event>{};
        return std::nullopt;
    }
    if (quiet_frames_ > 0) {
        --quiet_frames_;
        return std::vector<SDL_Event>{};
    }
    const std::uint8_t header = take();
    // Header 0x0A gives 2 events and 2 quiet frames; 0x7D gives 1 event and the long pause of 60.
    quiet_frames_ = (header >> 2) % 32 == 31 ? 60 : (header >> 2) % 4;
    std::vector<SDL_Event> events;
    const int count = header % 4;
    for (int i = 0; i < count && !exhausted(); ++i) events.push_back(event(game));
    return events;
}
