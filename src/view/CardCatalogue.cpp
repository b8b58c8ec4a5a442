/*
 * Reads the kind table through CardKinds and offers it as name and count pairs and as descriptions
 * by name.
 */
#include "view/CardCatalogue.h"

#include "match/CardKind.h"

const std::vector<std::pair<std::string, int>>& CardCatalogue::deck_composition() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::pair<std::string, int>> composition = [] {
        std::vector<std::pair<std::string, int>> list;
        for (const CardKindInfo& row : CardKinds::all())
            if (row.deck_count > 0) list.emplace_back(row.name, row.deck_count);
        return list;
    }();
    return composition;
}

std::string CardCatalogue::description_of(const std::string& name) {
    CardKind kind;
    return CardKinds::by_name(name, kind) ? CardKinds::of(kind).description : std::string();
}
