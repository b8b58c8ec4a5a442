/*
 * Builds a match whose output is captured, steps it until nothing moves or confirms it through the
 * mulligan, and puts the former console output back before the tee is destroyed.
 */
#include "support/TestGame.h"

#include "app/AssetPaths.h"
#include "app/Console.h"

TestGame::TestGame(std::optional<std::filesystem::path> asset_root, unsigned seed, bool print_deal_line) {
    AssetPaths::resolve(asset_root.value_or("/nonexistent/kestrava-test-assets"));
    game_ = std::make_unique<Kestrava>(seed);
    tee_ = std::make_unique<GameOutputRedirector>(*game_, console_);
    previous_output_ = Console::install(tee_.get());
    if (print_deal_line) Console::print("已向所有玩家发放初始手牌。");
}

TestGame::~TestGame() {
    Console::install(previous_output_ == &Console::real_stdout() ? nullptr : previous_output_);
}

int TestGame::run_until_idle(int limit, bool draw) {
    int frames = 0;
    while (game_->is_animating() && frames < limit) {
        game_->update();
        if (draw) game_->draw();
        ++frames;
    }
    return frames;
}

// The seat is read again on each pass, so both players' confirmations go through until the phase
// changes.
void TestGame::skip_mulligan() {
    while (game_->match().phase() == MatchPhase::Mulligan)
        game_->submit(Move::confirm(game_->match().current_seat()));
}
