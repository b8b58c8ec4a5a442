/*
 * Builds a card, taking its description from the catalogue when the caller gives none, and formats
 * its bracketed label.
 */
#include "rules/Card.h"

#include <utility>

#include "rules/CardCatalogue.h"

Card::Card(std::string name, EffectFunction effect, std::string card_type, bool derived,
           const std::string& description)
    : name(std::move(name)), effect(effect), card_type(std::move(card_type)), derived(derived) {
    // `this->name`, because the parameter of that name has already been moved from.
    this->description = description.empty() ? CardCatalogue::description_of(this->name) : description;
}

std::string Card::to_string() const {
    return "[" + std::string(derived ? "衍生-" : "") + name + "]";
}
