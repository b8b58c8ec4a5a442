#include "view/Card.h"

#include <utility>

#include "view/CardCatalogue.h"

Card::Card(std::string name, bool derived, const std::string& description)
    : name(std::move(name)), derived(derived) {
    this->description = description.empty() ? CardCatalogue::description_of(this->name) : description;
}

std::string Card::to_string() const {
    // Appended, not a chain of operator+ (GCC 12 warns -Wrestrict on that chain at -O3).
    std::string text = "[";
    if (derived) text += "衍生-";
    text += name;
    text += "]";
    return text;
}
