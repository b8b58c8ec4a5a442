#include "sim/CardLedger.h"

#include <algorithm>
#include <unordered_map>

#include "anim/CardAnimation.h"
#include "anim/PlayCardAnimation.h"
#include "game/Kestrava.h"
#include "rules/CardCatalogue.h"
#include "view/GameUI.h"

namespace {
using Places = std::unordered_map<const Card*, std::vector<std::string>>;

std::string hand_of(const Player& player) {
    return player.name + "'s hand";
}

std::string revealed_place_of(const Player& player) {
    return player.name + "'s revealed Headquarters place";
}

std::string joined(const std::vector<std::string>& places) {
    std::string text;
    for (const auto& place : places) text += (text.empty() ? "" : " and ") + place;
    return text;
}
}  // namespace

CardLedger::CardLedger(const Kestrava& game) {
    auto take = [this](const CardPtr& card) {
        if (!card || card->name == CardCatalogue::HEADQUARTERS) return;
        cards_.push_back(card);
        identities_.push_back(card.get());
    };
    for (const auto& card : game.deck) take(card);
    for (const auto& player : game.players) {
        for (const auto& card : player->hand) take(card);
    }
}

std::string CardLedger::check(const Kestrava& game) {
    if (cards_.size() != DECK_CARDS) {
        return "the match began with " + std::to_string(cards_.size()) + " deck cards, not 80";
    }
    if (game.log_messages.size() > static_cast<std::size_t>(Kestrava::MAX_LOG_MESSAGES)) {
        return "the log holds " + std::to_string(game.log_messages.size()) + " entries";
    }
    if (!game.animating_card_obj && !game.animating_cards_queue.empty()) {
        return "animations wait in the queue while none runs";
    }
    if (game.cards_played_this_turn < 0 || game.cards_played_this_turn > game.max_cards_per_turn) {
        return "the play counter stands at " + std::to_string(game.cards_played_this_turn);
    }

    Places places;
    std::string fault;
    auto put = [&](const CardPtr& card, const std::string& where) {
        if (!card) {
            if (fault.empty()) fault = "an empty card reference lies in " + where;
            return;
        }
        places[card.get()].push_back(where);
    };
    for (const auto& card : game.deck) put(card, "the deck");
    std::unordered_map<const Player*, int> pending;
    std::vector<const Card*> shown_plays;
    std::vector<const Animation*> animations;
    if (game.animating_card_obj) animations.push_back(game.animating_card_obj.get());
    for (const auto& waiting : game.animating_cards_queue) animations.push_back(waiting.get());
    for (const Animation* animation : animations) {
        if (!animation) return "an empty animation waits in the queue";
        if (const auto* flight = dynamic_cast<const CardAnimation*>(animation)) {
            if (flight->apply_on_complete && flight->owner_player) {
                ++pending[flight->owner_player];
                put(flight->card, "a draw flight to " + flight->owner_player->name);
            } else {
                put(flight->card, "a flight");
            }
        } else if (const auto* play = dynamic_cast<const PlayCardAnimation*>(animation)) {
            shown_plays.push_back(play->card.get());
        }
    }
    for (const auto& card : game.discard_pile) put(card, "the played pile");
    for (const auto& player : game.players) {
        for (const auto& card : player->hand) put(card, hand_of(*player));
        if (player->headquarters->face_up) put(player->headquarters, revealed_place_of(*player));
    }
    if (!fault.empty()) return fault;

    for (const auto& player : game.players) {
        const int held = static_cast<int>(player->hand.size());
        if (held > Player::HAND_LIMIT) return player->name + " holds " + std::to_string(held) + " cards";
        if (held + pending[player.get()] > Player::HAND_LIMIT) {
            return "the free room of " + player->name + " is negative: " + std::to_string(held) +
                   " cards and " + std::to_string(pending[player.get()]) + " pending draws";
        }
    }
    for (const auto& [card, where] : places) {
        if (where.size() > 1) return "[" + card->name + "] lies in " + joined(where);
    }
    for (const Card* shown : shown_plays) {
        auto found = places.find(shown);
        if (found == places.end() || found->second != std::vector<std::string>{"the played pile"}) {
            return "the play animation shows [" + shown->name + "], which is not in the played pile";
        }
    }

    const Card* zoomed = game.ui ? game.ui->zoom_card.get() : nullptr;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        if (cards_[i].expired()) {
            departed_.insert(identities_[i]);
            continue;  // gone for good; its address may now belong to a new card
        }
        const Card* card = identities_[i];
        auto found = places.find(card);
        if (found != places.end()) {
            if (departed_.contains(card)) {
                return "deck card #" + std::to_string(i) + " [" + card->name + "] came back into " +
                       joined(found->second) + " after it had left the game";
            }
            continue;
        }
        const long allowed = card == zoomed ? 1 : 0;
        if (cards_[i].use_count() > allowed) {
            return "deck card #" + std::to_string(i) + " [" + card->name +
                   "] is in no place but still referenced " + std::to_string(cards_[i].use_count()) +
                   " times";
        }
        departed_.insert(card);
    }

    if (game.discard_pile.size() < played_.size() ||
        !std::equal(played_.begin(), played_.end(), game.discard_pile.begin(),
                    [](const Card* kept, const CardPtr& now) { return kept == now.get(); })) {
        return "a card left the played pile";
    }
    played_.clear();
    for (const auto& card : game.discard_pile) played_.push_back(card.get());
    if (game.mulligan_phase) {
        smallest_deck_ = game.deck.size();
    } else {
        if (game.deck.size() > smallest_deck_) return "the deck grew during play";
        smallest_deck_ = game.deck.size();
    }

    int destroyed = 0;
    for (std::size_t p = 0; p < game.players.size(); ++p) {
        const Player& player = *game.players[p];
        const Player& other = *game.players[1 - p];
        const CardPtr& headquarters = player.headquarters;
        if (!headquarters || headquarters->name != CardCatalogue::HEADQUARTERS) {
            return player.name + " has no Headquarters";
        }
        const auto in_hand = std::count(player.hand.begin(), player.hand.end(), headquarters);
        for (const auto& where : places[headquarters.get()]) {
            if (where != hand_of(player) && where != revealed_place_of(player)) {
                return "the Headquarters of " + player.name + " lies in " + where;
            }
        }
        if (in_hand == 0 && !headquarters->face_up) {
            ++destroyed;
            if (!game.game_over)
                return "the Headquarters of " + player.name + " is destroyed but the match goes on";
            if (game.winner != other.name) {
                return "the Headquarters of " + player.name + " is destroyed but the winner is " +
                       game.winner.value_or("nobody");
            }
        }
    }
    if (game.game_over && destroyed != 1) {
        return "the match is over with " + std::to_string(destroyed) + " destroyed Headquarters";
    }
    if (!game.game_over && game.winner) return "a winner is named while the match goes on";
    return {};
}
