// Against the computer, headless: whole matches in which a person plays its own turns (and right
// clicks the computer's backs now and then) while the computer plays itself. After every frame,
// what the view drew of the computer's hand, the top row and any open enlarged view, must show
// backs: with no pictures a back is a plain grey card, a face a white one with its name.
#include <gtest/gtest.h>

#include <random>

#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "support/SurfacePixels.h"
#include "support/TestGame.h"
#include "view/GameUI.h"

namespace {
constexpr Uint8 BACK_GREY = 100;

// The share of pixels in `rect` of the window that are the grey of a drawn back.
double grey_share(SDL_Surface* screen, const Rect& rect) {
    int grey = 0, total = 0;
    for (int y = rect.y + 4; y < rect.y + rect.h - 4; y += 2) {
        for (int x = rect.x + 4; x < rect.x + rect.w - 4; x += 2) {
            const Color c = pixel_at(screen, x, y);
            grey += c.r == BACK_GREY && c.g == BACK_GREY && c.b == BACK_GREY;
            ++total;
        }
    }
    return total ? static_cast<double>(grey) / total : 0.0;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

TEST(ComputerTable, AWholeMatchNeverShowsAFaceOfTheComputersHand) {
    for (int computer_seat : {1, 0}) {
        TestGame test(std::nullopt, 30 + computer_seat);
        test->seat_computer(computer_seat, Difficulty::Easy, 5, std::chrono::milliseconds(0));
        const int person = 1 - computer_seat;
        std::mt19937 random(7);
        int frames = 0, rows_checked = 0, zooms_checked = 0;
        bool zoom_on_back = false;
        while (!test->game_over() && frames < 60000) {
            ++frames;
            const Match& match = test->match();
            ASSERT_EQ(test->table_seat(), person);
            // The person: on its own move with the table idle, a legal move every few frames.
            if (!test->computer_to_move() && !test->is_animating() && match.pending_draws().empty() &&
                frames % 3 == 0) {
                const std::vector<Move> legal = match.legal_moves(person);
                test->submit(legal[random() % legal.size()]);
            }
            // Right clicks on the computer's backs open the enlarged view; the next one closes it.
            const int backs = static_cast<int>(test->table_view().other_hand_size);
            if (frames % 11 == 0 && (backs > 0 || test->ui->zoom_card)) {
                const Rect slot = BoardGeometry::top_slot(backs > 0 ? static_cast<int>(random() % backs) : 0);
                const bool opening = !test->ui->zoom_card;
                test->handle_mouse_press(SDL_BUTTON_RIGHT, Point{slot.x + slot.w / 2, slot.y + slot.h / 2});
                zoom_on_back = opening && test->ui->zoom_card;
            }
            test->update();
            test->draw();

            SDL_Surface* screen = test->screen;
            if (test->ui->zoom_card && zoom_on_back) {
                EXPECT_TRUE(test->ui->zoom_shows_back) << "frame " << frames;
                EXPECT_EQ(test->ui->zoom_card->name, "") << "frame " << frames;
                const Color c = pixel_at(screen, Settings::width / 2, Settings::height / 2);
                EXPECT_TRUE(c.r == BACK_GREY && c.g == BACK_GREY && c.b == BACK_GREY)
                    << "frame " << frames << ": the enlarged view shows no back";
                ++zooms_checked;
                continue;
            }
            if (test->ui->zoom_card) continue;  // the person's own card, enlarged over the table
            // A card in flight may cover part of the row; those slots are not judged this frame.
            const bool moving = test->animating_card_obj != nullptr;
            const Rect moving_area = moving ? test->animating_card_obj->area() : Rect{0, 0, 0, 0};
            const int shown = static_cast<int>(test->table_view().other_hand_size);
            ASSERT_EQ(shown, static_cast<int>(match.seat(computer_seat).hand.size()));
            for (int k = 0; k < shown; ++k) {
                const Rect slot = BoardGeometry::top_slot(k);
                if (moving && overlaps(moving_area, slot)) continue;
                ASSERT_GT(grey_share(screen, slot), 0.9)
                    << "frame " << frames << ": top slot " << k << " shows something other than a back";
                ++rows_checked;
            }
        }
        EXPECT_TRUE(test->game_over()) << "the match did not end in " << frames << " frames";
        EXPECT_GT(rows_checked, 20);
        EXPECT_GT(zooms_checked, 3);
    }
}
