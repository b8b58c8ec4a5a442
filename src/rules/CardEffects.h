#pragma once

#include <map>
#include <string>

#include "rules/Card.h"

class Kestrava;
class Player;

// What each card kind does when played, as free functions of the controller and the acting
// player, registered by card name. Everything that reaches across the table hits the waiting
// player. Each returns false for the outcomes in which nothing could be done.
//
// The table is mutable only so that tests can register a deliberately failing effect.
extern std::map<std::string, EffectFunction> EFFECTS;

bool discard_random_hand_card(Kestrava& game, Player& player);
bool effect_discard(Kestrava& game, Player& player);
bool effect_raid(Kestrava& game, Player& player);
bool effect_supply_chain(Kestrava& game, Player& player);
bool effect_quick_supply(Kestrava& game, Player& player);
bool effect_heal(Kestrava& game, Player& player);
bool effect_confuse(Kestrava& game, Player& player);
bool effect_guerrilla(Kestrava& game, Player& player);
bool effect_resist(Kestrava& game, Player& player);
bool effect_block(Kestrava& game, Player& player);
bool effect_obstacle(Kestrava& game, Player& player);
