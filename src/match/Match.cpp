/*
 * Runs a two-seat card match as one state that moves from the mulligan through play to a decision.
 * apply() asks refusal() first, then hands the move to one private step, which changes hands,
 * piles and phase and queues the events that take_events() gives out. A queued draw leaves the
 * deck at once but waits in pending_ until land_next_draw() puts it in the hand; until then
 * refusal() lets nothing but a forfeit through. What a card does is reached through its row in
 * CardKinds.
 */
#include "match/Match.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "match/MatchRules.h"

namespace {
// Appends cards in order until the hand holds five; returns how many joined.
int draw_into(SeatState& seat, const std::vector<MatchCard>& cards) {
    // Cards beyond the limit are dropped, not put back anywhere, so the caller must make room
    // first or accept the loss.
    int joined = 0;
    for (const MatchCard& card : cards) {
        if (static_cast<int>(seat.hand.size()) >= SeatState::HAND_LIMIT) break;
        seat.hand.push_back(card);
        ++joined;
    }
    return joined;
}

bool in_hand(const SeatState& seat, int slot) {
    return slot >= 0 && slot < static_cast<int>(seat.hand.size());
}
}  // namespace

Match::Match(std::uint32_t seed, const std::string& start_time) : random_(seed) {
    open(start_time);
}

Match::Match(const MatchSeed& seed, const std::string& start_time) {
    // One word seeds the generator directly, as the other constructor does, so both deal the same
    // match from it. Passing that word through a seed_seq would give another sequence.
    if (seed.words.size() == 1) {
        random_.seed(seed.words.front());
    } else {
        std::seed_seq sequence(seed.words.begin(), seed.words.end());
        random_.seed(sequence);
    }
    open(start_time);
}

void Match::open(const std::string& start_time) {
    seats_[0].name = "玩家1";
    seats_[1].name = "玩家2";
    // The headquarters is put straight into each hand and takes slot 0; its deck count is 0, so
    // the deck never holds one.
    for (SeatState& seat : seats_) seat.hand.push_back(MatchCard{CardKind::Headquarters, false});
    for (const CardKindInfo& row : CardKinds::all()) {
        for (int i = 0; i < row.deck_count; ++i) deck_.push_back(MatchCard{row.kind, false});
    }
    // The deal depends on the seed and on the order of the deck before this call, so both must
    // stay the same for a seed to repeat a match.
    std::shuffle(deck_.begin(), deck_.end(), random_);

    log("游戏开始时间: " + start_time);
    log("游戏初始化完成。");
    log("当前玩家: " + seats_[0].name);
    log("开始手牌置换阶段");
    // With the headquarters this makes hands of 4 and 5 cards, so the second seat starts with a
    // full hand.
    const int dealt[2] = {3, 4};
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < dealt[s] && !deck_.empty(); ++i) draw_into(seats_[s], {take_top_of_deck()});
    }
    log(seats_[0].name + "获得4张初始手牌(含总部)");
    log(seats_[1].name + "获得5张初始手牌(含总部)");
}

Match Match::from_setup(const MatchSetup& setup) {
    Match match;
    match.random_.seed(setup.seed);
    match.seats_ = setup.seats;
    match.deck_ = setup.deck;
    match.played_ = setup.played_pile;
    match.out_ = setup.out_of_game;
    match.pending_.assign(setup.pending_draws.begin(), setup.pending_draws.end());
    match.phase_ = setup.phase;
    // Anything but 1 becomes seat 0, which keeps current_ a valid index.
    match.current_ = setup.current_seat == 1 ? 1 : 0;
    match.turn_ = setup.turn;
    match.plays_ = setup.plays_this_turn;
    match.selection_ = setup.mulligan_selection;
    // A result is taken over in the decided phase alone, and a winner outweighs a draw, so the two
    // never hold together.
    if (match.phase_ == MatchPhase::Decided) {
        match.winner_ = setup.winner;
        match.drawn_ = !setup.winner && setup.drawn;
    }
    return match;
}

MatchSetup Match::setup() const {
    MatchSetup s;
    s.seats = seats_;
    s.deck = deck_;
    s.played_pile = played_;
    s.out_of_game = out_;
    s.pending_draws.assign(pending_.begin(), pending_.end());
    s.phase = phase_;
    s.current_seat = current_;
    s.turn = turn_;
    s.plays_this_turn = plays_;
    s.mulligan_selection = selection_;
    s.winner = winner_;
    s.drawn = drawn_;
    return s;
}

int Match::pending_draws_for(int seat) const {
    return static_cast<int>(std::count_if(pending_.begin(), pending_.end(),
                                          [seat](const PendingDraw& d) { return d.seat == seat; }));
}

int Match::_available_slots_for(int seat) const {
    // Cards on their way already claim a slot: with 3 in the hand and 1 pending, one of the five
    // slots is free. Without this, several queued draws could overfill the hand when they land.
    const int taken = static_cast<int>(seats_.at(seat).hand.size()) + pending_draws_for(seat);
    return std::max(0, SeatState::HAND_LIMIT - taken);
}

SeatView Match::view(int seat, bool with_log) const {
    SeatView v;
    v.seat = seat;
    v.names = {seats_[0].name, seats_[1].name};
    // The seat sees its own cards but just the number of the other's. at() throws on a bad seat
    // before 1 - seat is used as an index below.
    v.own_hand = seats_.at(seat).hand;
    v.other_hand_size = seats_[1 - seat].hand.size();
    v.headquarters = {seats_[0].headquarters, seats_[1].headquarters};
    v.pending_draws = {pending_draws_for(0), pending_draws_for(1)};
    v.deck_size = deck_.size();
    v.played_pile = played_;
    v.out_of_game = out_;
    if (with_log) v.log = log_;
    v.phase = phase_;
    v.current_seat = current_;
    v.turn = turn_;
    v.plays_this_turn = plays_;
    v.max_plays_per_turn = MAX_PLAYS_PER_TURN;
    v.mulligan_done = {seats_[0].mulligan_done, seats_[1].mulligan_done};
    // The cards marked for exchange are shown to the seat that is choosing and to nobody else.
    if (seat == current_) v.mulligan_selection = selection_;
    v.winner = winner_;
    v.drawn = drawn_;
    return v;
}

// Gives the reason a move cannot be made, or an empty text. The order matters: the seat is checked
// before it is used as an index, and a decided match turns away even a forfeit. A card that cannot
// be played by hand, or whose precheck fails, is not refused here; play() takes the move and logs
// why nothing came of it.
std::string Match::refusal(const Move& move) const {
    if (move.seat != 0 && move.seat != 1) return "没有这个座位";
    if (phase_ == MatchPhase::Decided) return "对局已经结束";
    // A forfeit is the server's ruling on an absent seat, whoever's turn it is.
    if (move.type == Move::Type::Forfeit) return {};
    if (move.seat != current_) return "不是该座位的回合";
    if (!pending_.empty()) return "还有牌在抽牌途中";
    const SeatState& own = seats_[move.seat];
    switch (move.type) {
        case Move::Type::ToggleMulligan:
            if (phase_ != MatchPhase::Mulligan || own.mulligan_done) return "不在手牌置换阶段";
            if (!in_hand(own, move.slot)) return "该位置没有手牌";
            if (own.hand[move.slot].kind == CardKind::Headquarters) return "总部不能置换";
            return {};
        case Move::Type::ConfirmMulligan:
            if (phase_ != MatchPhase::Mulligan || own.mulligan_done) return "不在手牌置换阶段";
            return {};
        case Move::Type::Play:
            if (phase_ != MatchPhase::Play) return "不在出牌阶段";
            if (plays_ >= MAX_PLAYS_PER_TURN) return "本回合出牌次数已用完";
            if (!in_hand(own, move.slot)) return "该位置没有手牌";
            return {};
        case Move::Type::EndTurn:
            if (phase_ != MatchPhase::Play) return "不在出牌阶段";
            return {};
        case Move::Type::Forfeit:
            return {};
    }
    return "未知的操作";
}

// Stricter than refusal(): it also leaves out plays that would just log a failure. The list is
// empty while a draw is pending, for the seat not on its turn and after the end. A forfeit is
// never listed.
std::vector<Move> Match::legal_moves(int seat) const {
    std::vector<Move> moves;
    auto add = [&](const Move& move) {
        if (refusal(move).empty()) moves.push_back(move);
    };
    // An invalid seat gets no slots to try, so seats_ is not indexed with it; refusal() then turns
    // down the remaining move.
    const int held = seat == 0 || seat == 1 ? static_cast<int>(seats_[seat].hand.size()) : 0;
    if (phase_ == MatchPhase::Mulligan) {
        for (int i = 0; i < held; ++i) add(Move::toggle(seat, i));
        add(Move::confirm(seat));
    } else if (phase_ == MatchPhase::Play) {
        for (int i = 0; i < held; ++i) {
            const Move play = Move::play(seat, i);
            if (!refusal(play).empty()) continue;
            const CardKindInfo& row = CardKinds::of(seats_[seat].hand[i].kind);
            if (!row.playable || (row.precheck && !row.precheck(*this, seat).empty())) continue;
            moves.push_back(play);
        }
        add(Move::end_turn(seat));
    }
    return moves;
}

Match::Outcome Match::apply(const Move& move) {
    std::string reason = refusal(move);
    if (!reason.empty()) return Outcome{false, reason};
    switch (move.type) {
        case Move::Type::ToggleMulligan:
            toggle_mulligan(move.slot);
            break;
        case Move::Type::ConfirmMulligan:
            confirm_mulligan();
            break;
        case Move::Type::Play:
            play(move.slot);
            break;
        case Move::Type::EndTurn:
            end_turn();
            break;
        case Move::Type::Forfeit:
            forfeit(move.seat);
            break;
    }
    // With draws still pending the position is not final yet, so land_next_draw() makes this check
    // when the last one lands.
    if (pending_.empty()) check_dead_position();
    return Outcome{true, {}};
}

// Lands draws in the order they were queued, which is what makes the slots announced by
// queue_draw() come true. The hand limit is not tested again here, so room must have been counted
// before queueing.
bool Match::land_next_draw() {
    if (pending_.empty()) return false;
    PendingDraw draw = pending_.front();
    pending_.pop_front();
    SeatState& seat = seats_[draw.seat];
    seat.hand.push_back(draw.card);
    log(seat.name + " 抽了一张牌。");
    if (pending_.empty()) check_dead_position();
    return true;
}

void Match::land_all_draws() {
    while (land_next_draw()) {
    }
}

std::vector<MatchEvent> Match::take_events() {
    return std::exchange(events_, {});
}

// Going quiet also throws away the log and the events gathered so far; turning it off does not
// bring them back.
void Match::set_quiet(bool quiet) {
    quiet_ = quiet;
    if (quiet) {
        log_.clear();
        events_.clear();
    }
}

void Match::log(const std::string& line) {
    if (quiet_) return;
    log_.push_back(line);
    while (log_.size() > MAX_LOG_LINES) log_.pop_front();
    events_.push_back(MatchEvent{MatchEvent::Type::LogLine, line, 0, {}, 0, false});
}

// Works as log() does, but the event is marked as a console line so that the receiver can tell the
// two apart.
void Match::console(const std::string& line) {
    if (quiet_) return;
    log_.push_back(line);
    while (log_.size() > MAX_LOG_LINES) log_.pop_front();
    events_.push_back(MatchEvent{MatchEvent::Type::ConsoleLine, line, 0, {}, 0, false});
}

void Match::event(MatchEvent event) {
    if (!quiet_) events_.push_back(std::move(event));
}

std::size_t Match::random_index(std::size_t count) {
    // `count` must be at least 1: with 0 the subtraction wraps round to the largest value.
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    return pick(random_);
}

void Match::toggle_mulligan(int slot) {
    // erase() returns 0 when the slot was not marked, so a second toggle of the same slot undoes
    // the first.
    if (!selection_.erase(slot)) selection_.insert(slot);
}

void Match::confirm_mulligan() {
    SeatState& player = seats_[current_];
    int returned = 0;
    // Goes from the highest slot down, because each erase shifts the cards behind it. With slots 1
    // and 3 marked, removing 3 first leaves slot 1 pointing at the same card.
    for (auto index = selection_.rbegin(); index != selection_.rend(); ++index) {
        const int i = *index;
        // Toggling already refuses such slots, but from_setup() takes over a selection unchecked.
        if (!in_hand(player, i)) continue;
        if (player.hand[i].kind == CardKind::Headquarters) continue;
        deck_.push_back(player.hand[i]);
        player.hand.erase(player.hand.begin() + i);
        ++returned;
    }
    if (returned > 0) {
        // The returned cards lie at the back, which is the top of the deck; without the shuffle
        // they would be drawn straight back. They can still come back by chance.
        std::shuffle(deck_.begin(), deck_.end(), random_);
        for (int k = 0; k < returned && !deck_.empty(); ++k) draw_into(player, {take_top_of_deck()});
        event(MatchEvent{MatchEvent::Type::Sound, "shuffle", current_, {}, 0, false});
        log(player.name + " 置换了 " + std::to_string(returned) + " 张手牌");
    } else {
        log(player.name + " 未选择有效手牌进行置换");
    }
    player.mulligan_done = true;
    selection_.clear();

    // The seat that confirms first passes the mulligan on; the second confirmation starts play
    // with seat 0. Draws are made in end_turn(), so seat 0 begins its first turn without one.
    if (seats_[0].mulligan_done && seats_[1].mulligan_done) {
        phase_ = MatchPhase::Play;
        current_ = 0;
        log("所有玩家完成手牌置换，游戏正式开始！");
        log("--- " + seats_[current_].name + "的回合 ---");
    } else {
        current_ = 1 - current_;
        log("轮到 " + seats_[current_].name + " 进行手牌置换");
    }
}

void Match::play(int slot) {
    const int seat = current_;
    // A copy, because the card is still needed after it has been erased from the hand.
    const MatchCard card = seats_[seat].hand[slot];
    const CardKindInfo& row = CardKinds::of(card.kind);
    // The card stays in the hand and no play is counted, both here and when the precheck fails
    // below.
    if (!row.playable) {
        log("【" + card.name() + "】" + row.refusal);
        return;
    }
    log(seats_[seat].name + " 打出了【" + card.name() + "】");
    if (row.precheck) {
        const std::string failure = row.precheck(*this, seat);
        if (!failure.empty()) {
            log("使用失败：" + failure + "。");
            return;
        }
    }
    // The card leaves the hand before its effect runs, so the effect finds that slot free and
    // cannot pick the card itself.
    seats_[seat].hand.erase(seats_[seat].hand.begin() + slot);
    played_.push_back(card);
    event(MatchEvent{MatchEvent::Type::Played, {}, seat, card, slot, true});
    event(MatchEvent{MatchEvent::Type::Sound, "play", seat, card, slot, false});
    if (row.effect) {
        try {
            row.effect(*this, seat);
        } catch (const std::exception& error) {
            log("执行 " + card.name() + " 效果时发生错误: " + error.what());
        }
    }
    // Counted after the effect. end_turn() sets plays_ to 0, so a kind whose effect ends the turn
    // must not count, or the play would be charged to the next seat.
    if (row.counts_as_play) ++plays_;
}

void Match::end_turn() {
    log(seats_[current_].name + " 结束了回合。");
    // The turn passes before the draw, so the card goes to the seat about to play and queue_draw()
    // marks it as the current seat's. With an empty deck or no free slot the turn starts without a
    // card.
    current_ = 1 - current_;
    if (!deck_.empty() && _available_slots_for(current_) > 0) queue_draw(current_, take_top_of_deck());
    plays_ = 0;
    ++turn_;
    log("--- " + seats_[current_].name + "的回合 ---");
}

// Decides the match whatever the headquarters' state. The phase is then Decided, so the
// dead-position check that follows in apply() cannot turn the result into a draw.
void Match::forfeit(int seat) {
    const int victor = 1 - seat;
    // Cards still on their way stay where they are: the match is over.
    pending_.clear();
    log(seats_[seat].name + " 断线超时未归，判负。");
    winner_ = victor;
    phase_ = MatchPhase::Decided;
    const std::string line = "恭喜" + seats_[victor].name + "获胜!";
    log(line);
    event(MatchEvent{MatchEvent::Type::Sound, "victory", victor, {}, 0, false});
    console(line);
}

void Match::queue_draw(int seat, MatchCard card) {
    // Worked out before the card is added to pending_: with 3 cards in the hand, two draws queued
    // in a row get slots 3 and 4.
    const int slot = static_cast<int>(seats_[seat].hand.size()) + pending_draws_for(seat);
    pending_.push_back(PendingDraw{seat, card});
    event(MatchEvent{MatchEvent::Type::DrawQueued, {}, seat, card, slot, seat == current_});
    event(MatchEvent{MatchEvent::Type::Sound, "draw", seat, card, slot, false});
}

// The back of the vector is the top of the deck. The caller must make sure that the deck is not
// empty.
MatchCard Match::take_top_of_deck() {
    MatchCard top = deck_.back();
    deck_.pop_back();
    return top;
}

void Match::discard(int seat, int slot, int discarder, bool is_cost) {
    SeatState& owner = seats_[seat];
    const MatchCard card = owner.hand[slot];
    owner.hand.erase(owner.hand.begin() + slot);
    out_.push_back(card);
    console(seats_[discarder].name + " " + (is_cost ? "作为成本" : "因效果") + "导致 " + owner.name +
            " 丢弃了卡牌 " + card.name());
    // Dropping one's own supply card through an effect gives nothing; losing it to the other seat
    // or paying it as a cost does.
    const bool taken_by_other_or_cost = discarder != seat || is_cost;
    if (card.kind != CardKind::QuickSupply || !taken_by_other_or_cost) return;
    const MatchCard supply{CardKind::QuickSupply, true};
    // The two cards are made new, not taken from the deck, and the hand limit still holds. A full
    // hand of five that loses its supply card has one slot free, so one joins and the line below
    // says 1.
    const int joined = draw_into(owner, {supply, supply});
    if (joined > 0) {
        console("触发效果：" + owner.name + " 获得了 " + std::to_string(joined) + " 张衍生的【及时补给】");
    }
}

// The card goes to no pile; from here on the seat's headquarters field alone tells its state. The
// state and the line are set even when the hand holds no such card.
void Match::reveal_headquarters(int seat, const std::string& line) {
    SeatState& owner = seats_[seat];
    auto found = std::find_if(owner.hand.begin(), owner.hand.end(),
                              [](const MatchCard& card) { return card.kind == CardKind::Headquarters; });
    if (found != owner.hand.end()) owner.hand.erase(found);
    owner.headquarters = HeadquartersState::Revealed;
    log(line);
    check_victory(seat);
}

void Match::check_victory(int seat_who_lost) {
    // A headquarters that is merely revealed does not end the match.
    if (seats_[seat_who_lost].headquarters != HeadquartersState::Destroyed) return;
    const int victor = 1 - seat_who_lost;
    winner_ = victor;
    phase_ = MatchPhase::Decided;
    const std::string line = "恭喜" + seats_[victor].name + "获胜!";
    log(line);
    event(MatchEvent{MatchEvent::Type::Sound, "victory", victor, {}, 0, false});
    console(line);
}

// Uses up one matching counter from the defender's hand and reports whether the play was
// cancelled. The counter goes out of the game, not to the played pile, and further copies stay in
// the hand.
bool Match::countered(int defender, CardKind played) {
    CardKind counter;
    if (!CardKinds::counter_of(played, counter)) return false;
    SeatState& seat = seats_[defender];
    auto found = std::find_if(seat.hand.begin(), seat.hand.end(),
                              [counter](const MatchCard& card) { return card.kind == counter; });
    if (found == seat.hand.end()) return false;
    out_.push_back(*found);
    seat.hand.erase(found);
    log(seat.name + " 的【" + CardKinds::name(counter) + "】生效，反制了【" + CardKinds::name(played) + "】" +
        CardKinds::of(counter).counter_suffix);
    return true;
}

// Ignores whose turn it is and how many plays are left, since the question is whether the seat
// holds anything it could use at all.
bool Match::could_play(int seat) const {
    const SeatState& own = seats_[seat];
    return std::any_of(own.hand.begin(), own.hand.end(), [&](const MatchCard& card) {
        const CardKindInfo& row = CardKinds::of(card.kind);
        return row.playable && (!row.precheck || row.precheck(*this, seat).empty());
    });
}

// Calls a draw when neither seat has a usable card or can still be dealt one. With an empty deck
// and nothing but a headquarters and Resist cards in both hands the match ends here; one Obstacle
// in either hand keeps it going. A decided match is left alone, so a winner is never overwritten.
void Match::check_dead_position() {
    if (phase_ != MatchPhase::Play || !pending_.empty()) return;
    for (int seat = 0; seat < 2; ++seat) {
        if (could_play(seat)) return;
        // A deck with cards is no help to a seat whose hand is full, so both conditions are
        // needed.
        if (!deck_.empty() && _available_slots_for(seat) > 0) return;
    }
    drawn_ = true;
    phase_ = MatchPhase::Decided;
    console("双方都已无牌可出，也无法再抽牌，本局以平局结束。");
}
