/*
 * Audits a match against the count of deck cards taken at construction. A check runs its tests in
 * order and returns the text of the first that fails, so later tests can rely on earlier ones. The
 * played pile and the deck size seen last are kept between calls, which lets a check judge changes
 * as well as states. Calls must therefore follow one match in time order.
 */
#include "sim/CardLedger.h"

#include <algorithm>

#include "anim/CardAnimation.h"
#include "anim/PlayCardAnimation.h"
#include "game/Kestrava.h"

namespace {
// The deck cards (not 总部, not derived) of a list, by kind.
void count_into(std::map<CardKind, int>& counts, const std::vector<MatchCard>& cards) {
    for (const MatchCard& card : cards)
        if (!card.derived && card.kind != CardKind::Headquarters) ++counts[card.kind];
}

// Pools the cards of all places into one count per kind, so a card that moves from deck to hand
// changes nothing. A kind gets an entry only when a card of it is counted, so there are no zero
// entries and two maps can be compared with ==.
std::map<CardKind, int> deck_cards_of(const Match& match, bool with_departed) {
    std::map<CardKind, int> counts;
    count_into(counts, match.deck());
    for (int s = 0; s < 2; ++s) count_into(counts, match.seat(s).hand);
    for (const PendingDraw& draw : match.pending_draws()) count_into(counts, {draw.card});
    count_into(counts, match.played_pile());
    if (with_departed) count_into(counts, match.out_of_game());
    return counts;
}

std::size_t total(const std::map<CardKind, int>& counts) {
    std::size_t sum = 0;
    for (const auto& [kind, count] : counts) sum += static_cast<std::size_t>(count);
    return sum;
}
}  // namespace

CardLedger::CardLedger(const Kestrava& game) {
    counts_ = deck_cards_of(game.match(), true);
    tracked_ = total(counts_);
}

std::string CardLedger::check(const Kestrava& game) {
    const Match& match = game.match();
    if (tracked_ != DECK_CARDS) {
        return "the match began with " + std::to_string(tracked_) + " deck cards, not 80";
    }
    if (game.log_messages.size() > static_cast<std::size_t>(Kestrava::MAX_LOG_MESSAGES)) {
        return "the log holds " + std::to_string(game.log_messages.size()) + " entries";
    }
    if (!game.animating_card_obj && !game.animating_cards_queue.empty()) {
        return "animations wait in the queue while none runs";
    }
    if (match.plays_this_turn() < 0 || match.plays_this_turn() > Match::MAX_PLAYS_PER_TURN) {
        return "the play counter stands at " + std::to_string(match.plays_this_turn());
    }

    // Every draw on its way has its flight, in the same order, and every flight its draw.
    std::vector<const Animation*> animations;
    // The running animation goes first, then the queue in order, because the pending draws are
    // matched one by one in that same order.
    if (game.animating_card_obj) animations.push_back(game.animating_card_obj.get());
    for (const auto& waiting : game.animating_cards_queue) animations.push_back(waiting.get());
    std::size_t next_draw = 0;
    for (const Animation* animation : animations) {
        if (!animation) return "an empty animation waits in the queue";
        if (const auto* flight = dynamic_cast<const CardAnimation*>(animation)) {
            // A flight without this flag is tied to no pending draw and must not use one up.
            if (!flight->apply_on_complete) continue;
            if (next_draw >= match.pending_draws().size())
                return "a draw flight of [" + flight->card->name + "] has no draw on its way";
            const PendingDraw& draw = match.pending_draws()[next_draw++];
            if (draw.seat != flight->owner_seat || draw.card.name() != flight->card->name)
                return "the draw flight of [" + flight->card->name + "] is not the next draw on its way";
        } else if (const auto* play = dynamic_cast<const PlayCardAnimation*>(animation)) {
            const auto& pile = match.played_pile();
            if (std::none_of(pile.begin(), pile.end(),
                             [&](const MatchCard& card) { return card.name() == play->card->name; }))
                return "the play animation shows [" + play->card->name + "], which is not in the played pile";
        }
    }
    if (next_draw != match.pending_draws().size()) return "a draw on its way has no flight";

    for (int s = 0; s < 2; ++s) {
        const SeatState& seat = match.seat(s);
        const int held = static_cast<int>(seat.hand.size());
        if (held > SeatState::HAND_LIMIT) return seat.name + " holds " + std::to_string(held) + " cards";
        // Draws on their way already claim room, so together with the hand they may reach the
        // limit but not pass it.
        if (held + match.pending_draws_for(s) > SeatState::HAND_LIMIT) {
            return "the free room of " + seat.name + " is negative: " + std::to_string(held) + " cards and " +
                   std::to_string(match.pending_draws_for(s)) + " pending draws";
        }
    }
    if (deck_cards_of(match, true) != counts_) return "a deck card is missing or in two places";
    // The equality above makes the remaining cards a part of the tracked ones, so this unsigned
    // subtraction cannot wrap; with 77 of 80 still in the match it gives 3.
    departed_ = tracked_ - total(deck_cards_of(match, false));

    const auto& pile = match.played_pile();
    // The pile may only grow at its end: the pile seen last must be a prefix of the present one.
    // The size is tested first, since std::equal would otherwise read past the end of a shorter
    // pile.
    if (pile.size() < played_.size() || !std::equal(played_.begin(), played_.end(), pile.begin())) {
        return "a card left the played pile";
    }
    played_ = pile;
    if (match.phase() == MatchPhase::Mulligan) {
        // During the mulligan the deck may change size either way, so the check just takes the new
        // size; afterwards it may only shrink.
        smallest_deck_ = match.deck().size();
    } else {
        if (match.deck().size() > smallest_deck_) return "the deck grew during play";
        smallest_deck_ = match.deck().size();
    }

    int destroyed = 0;
    for (int s = 0; s < 2; ++s) {
        const SeatState& seat = match.seat(s);
        const auto in_hand = std::count_if(seat.hand.begin(), seat.hand.end(), [](const MatchCard& card) {
            return card.kind == CardKind::Headquarters;
        });
        if (in_hand != (seat.headquarters == HeadquartersState::InHand ? 1 : 0)) {
            return "the hand of " + seat.name + " holds " + std::to_string(in_hand) + " Headquarters";
        }
        if (seat.headquarters == HeadquartersState::Destroyed) {
            ++destroyed;
            if (!match.decided())
                return "the Headquarters of " + seat.name + " is destroyed but the match goes on";
            // An empty winner also differs from 1 - s, so a missing winner is caught too. With
            // both Headquarters destroyed, one of the two seats fails here.
            if (match.winner() != 1 - s) {
                return "the Headquarters of " + seat.name + " is destroyed but the winner is " +
                       (match.winner() ? match.seat(*match.winner()).name : std::string("nobody"));
            }
        }
    }
    // The loop has let through at most one destroyed Headquarters, so what remains to catch is a
    // win with none.
    if (match.winner() && destroyed != 1) {
        return "the match is won with " + std::to_string(destroyed) + " destroyed Headquarters";
    }
    if (match.decided() && !match.winner() && !match.drawn())
        return "the match is over with neither a winner nor a draw";
    if (!match.decided() && (match.winner() || match.drawn()))
        return "a result is named while the match goes on";
    return {};
}
