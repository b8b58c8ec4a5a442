#pragma once

#include <memory>
#include <string>

#include "media/SdlHandles.h"

class Kestrava;
class Player;

// The function that carries out a card kind's effect for the acting player.
using EffectFunction = bool (*)(Kestrava& game, Player& player);

// One card on the table. Cards are shared objects with identity: two cards of one kind are two
// different cards, and every comparison (membership, removal) compares the objects themselves.
// A kind is identified by its Chinese name everywhere: rule tables, file names and messages.
class Card {
  public:
    explicit Card(std::string name, EffectFunction effect = nullptr, std::string card_type = "active",
                  bool derived = false, const std::string& description = "");

    std::string name;
    EffectFunction effect;
    std::string card_type;
    bool derived;
    bool face_up = false;
    std::string description;
    SharedSurface image;

    // "[name]", or "[衍生-name]" for a card that an effect created.
    std::string to_string() const;
};

using CardPtr = std::shared_ptr<Card>;
