/*
 * Keeps a player's hand and the rules for cards entering and leaving it. Membership and removal go
 * through index_of(), which compares pointers, while consume_first() matches by name. discard()
 * builds on remove() and draw(), so the cards it gives back obey the hand limit too.
 */
#include "rules/Player.h"

#include <algorithm>
#include <utility>

#include "app/Console.h"
#include "game/Kestrava.h"
#include "rules/CardCatalogue.h"

Player::Player(std::string name)
    : name(std::move(name)), headquarters(std::make_shared<Card>(CardCatalogue::HEADQUARTERS)) {
    // The hand and `headquarters` share one object. It takes up a slot, leaving room for four
    // other cards.
    hand.push_back(headquarters);
}

int Player::draw(const CardPtr& card) {
    return draw(std::vector<CardPtr>{card});
}

int Player::draw(const std::vector<CardPtr>& cards) {
    int joined = 0;
    for (const CardPtr& card : cards) {
        if (static_cast<int>(hand.size()) >= HAND_LIMIT) break;
        hand.push_back(card);
        ++joined;
    }
    return joined;
}

bool Player::holds(const CardPtr& card) const {
    return index_of(card) >= 0;
}

int Player::index_of(const CardPtr& card) const {
    auto found = std::find(hand.begin(), hand.end(), card);
    return found == hand.end() ? -1 : static_cast<int>(found - hand.begin());
}

bool Player::remove(const CardPtr& card) {
    int index = index_of(card);
    if (index < 0) return false;
    hand.erase(hand.begin() + index);
    return true;
}

bool Player::consume_first(const std::string& kind) {
    auto found =
        std::find_if(hand.begin(), hand.end(), [&kind](const CardPtr& card) { return card->name == kind; });
    if (found == hand.end()) return false;
    hand.erase(found);
    return true;
}

// `card` is read again after remove(), so pass a pointer held outside `hand`, not a reference to
// one of its elements.
void Player::discard(const CardPtr& card, Player& discarder, bool is_cost, Kestrava* game) {
    if (!remove(card)) {
        Console::print("错误：" + card->name + " 不在 " + name + " 的手牌中。");
        return;
    }
    Console::print(discarder.name + " " + (is_cost ? "作为成本" : "因效果") + "导致 " + name +
                   " 丢弃了卡牌 " + card->name);

    // True if someone other than the owner discards, or if the owner pays a cost. An owner losing
    // the card to their own effect gets nothing.
    bool taken_by_other_or_cost = &discarder != this || is_cost;
    if (card->name != CardCatalogue::QUICK_SUPPLY || !taken_by_other_or_cost) return;

    std::vector<CardPtr> supplies;
    for (int i = 0; i < 2; ++i) {
        auto supply = std::make_shared<Card>(CardCatalogue::QUICK_SUPPLY, nullptr, "active", true);
        if (game) supply->image = game->cached_image(CardCatalogue::QUICK_SUPPLY);
        supplies.push_back(std::move(supply));
    }
    // The discarded card has already freed its slot. From a full hand of five, four remain, so
    // only one of the two supplies joins and the message says 1.
    int joined = draw(supplies);
    if (joined > 0) {
        Console::print("触发效果：" + name + " 获得了 " + std::to_string(joined) + " 张衍生的【及时补给】");
    }
}
