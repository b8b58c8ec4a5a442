#pragma once

#include <memory>
#include <string>

#include "media/SdlHandles.h"

// A card as the table shows it: its kind's name and description, whether an effect made it,
// and its picture. The match keeps cards as kinds; the shell makes these to draw and animate.
class Card {
  public:
    explicit Card(std::string name, bool derived = false, const std::string& description = "");

    std::string name;
    bool derived;
    bool face_up = false;
    std::string description;
    SharedSurface image;

    // "[name]", or "[衍生-name]" for a card that an effect created.
    std::string to_string() const;
};

using CardPtr = std::shared_ptr<Card>;
