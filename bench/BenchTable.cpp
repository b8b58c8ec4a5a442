/*
 * Drives a game controller into a chosen table state and keeps it there between frames. The
 * constructor plays through the mulligan with real moves, edits a copy of the resulting position
 * and loads it back; Mulligan returns before any of that. Afterwards step() advances the
 * controller and, in BusyPlay and Victory, queues the same flying card again.
 */
#include "BenchTable.h"

#include <utility>

#include "anim/PlayCardAnimation.h"
#include "app/AssetPaths.h"
#include "app/BoardGeometry.h"
#include "app/Utf8.h"
#include "view/CardCatalogue.h"
#include "view/GameUI.h"

namespace {
// Twelve different log messages of exactly 45 Chinese characters each: one panel line apiece.
void fill_log(Kestrava& game) {
    const std::string pool =
        "玩家打出弃牌对手失去一张随机手牌奇袭混乱偷取补给链抽两张及时补给游击障碍阻断抵抗治疗总部被翻开"
        "本回合出牌数已达上限请结束回合牌堆剩余卡牌不足无法继续抽牌";
    // Decoded to code points because each of these characters takes several UTF-8 bytes. Message m
    // starts at character m * 7, so message 3 starts at 21, and the index wraps at the pool's end.
    const std::vector<char32_t> characters = Utf8::decode(pool);
    for (int m = 0; m < 12; ++m) {
        std::vector<char32_t> message;
        for (std::size_t c = 0; c < 45; ++c) message.push_back(characters[(m * 7 + c) % characters.size()]);
        game.add_log_message(Utf8::encode(message));
    }
}

// Takes cards off the deck into the hand until it holds five, skipping nothing.
void fill_hand(MatchSetup& setup, SeatState& seat) {
    while (seat.hand.size() < SeatState::HAND_LIMIT && !setup.deck.empty()) {
        seat.hand.push_back(setup.deck.back());
        setup.deck.pop_back();
    }
}

// Lays the Headquarters face up on the table, out of the hand.
void reveal(SeatState& seat) {
    std::erase_if(seat.hand, [](const MatchCard& card) { return card.kind == CardKind::Headquarters; });
    seat.headquarters = HeadquartersState::Revealed;
}
}  // namespace

BenchTable::BenchTable(const std::filesystem::path& asset_root, State state, PicturePreload* background)
    : state_(state) {
    AssetPaths::resolve(asset_root);
    game_ = std::make_unique<Kestrava>(7, background);
    Kestrava& game = *game_;
    if (state == State::Mulligan) return;

    while (game.match().phase() == MatchPhase::Mulligan)
        game.submit(Move::confirm(game.match().current_seat()));
    while (game.is_animating()) game.update();
    // A local copy: the edits below reach the game only through load_position.
    MatchSetup setup = game.match().setup();
    // Revealing comes before filling, since it can take a card out of the hand; the other way
    // round, that hand would end up one short.
    for (SeatState& seat : setup.seats) reveal(seat);
    for (SeatState& seat : setup.seats) fill_hand(setup, seat);
    if (state == State::BusyPlay) setup.plays_this_turn = 1;
    if (state == State::Victory) {
        setup.phase = MatchPhase::Decided;
        setup.winner = setup.current_seat;
    }
    game.load_position(setup);
    fill_log(game);
    flying_card_ = std::make_shared<Card>("弃牌");
    flying_card_->image = game.cached_image("弃牌");

    if (state == State::BusyPlay) {
        start_play_animation();
        // front() needs a non-empty hand, which fill_hand has topped up from the deck.
        game.open_zoom_on(game.card_for(game.match().seat(game.table_seat()).hand.front()));
    } else if (state == State::Victory) {
        start_play_animation();
    }
}

void BenchTable::start_play_animation() {
    const Rect slot = BoardGeometry::bottom_slot(2);
    game_->queue_play_animation(flying_card_, Point{slot.x, slot.y});
}

void BenchTable::step() {
    // Updating before the check lets an animation that ends in this step be replaced before the
    // next draw.
    game_->update();
    if ((state_ == State::BusyPlay || state_ == State::Victory) && !game_->is_animating()) {
        start_play_animation();
    }
}

std::string BenchTable::name_of(State state) {
    switch (state) {
        case State::Mulligan:
            return "mulligan";
        case State::Play:
            return "play";
        case State::BusyPlay:
            return "busy play";
        case State::Victory:
            return "victory";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}
