#include "view/Card.h"

#include <utility>

#include "view/CardCatalogue.h"

Card::Card(std::string name, bool derived, const std::string& description)
    : name(std::move(name)), derived(derived) {
    this->description = description.empty() ? CardCatalogue::description_of(this->name) : description;
}

std::string Card::to_string() const {
    return "[" + std::string(derived ? "衍生-" : "") + name + "]";
}
