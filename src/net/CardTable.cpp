/*
 * Turns the card-kind rows into one JSON text: each row becomes an object, with the kinds it
 * cancels as names and its pictures as encoded paths.
 */
#include "net/CardTable.h"

#include <nlohmann/json.hpp>

#include "match/CardKind.h"
#include "net/RequestPath.h"

std::string CardTable::json() {
    nlohmann::json kinds = nlohmann::json::array();
    for (const CardKindInfo& row : CardKinds::all()) {
        // Starts as an array so that a kind that cancels nothing gives [] and not null.
        nlohmann::json cancels = nlohmann::json::array();
        for (const CardKind cancelled : row.cancels) cancels.push_back(CardKinds::name(cancelled));
        kinds.push_back({
            {"name", row.name},
            {"description", row.description},
            // A kind never played by hand (the counters, the headquarters).
            {"passive", !row.playable},
            {"copies", row.deck_count},
            {"counts_as_play", row.counts_as_play},
            {"cancels", std::move(cancels)},
            {"picture", RequestPath::encode(std::string("/assets/cards/") + row.picture)},
            {"zoom_picture", RequestPath::encode(std::string("/assets/cards/") + row.zoom_picture)},
        });
    }
    // dump() throws on text that is not valid UTF-8, so names and descriptions must be.
    return nlohmann::json{{"version", 1}, {"kinds", std::move(kinds)}}.dump();
}
