/*
 * Turns a player's name into moves for one match. The levels become a ComputerPlayer, built once
 * in the constructor and fed by observe, while every other name leaves level_ null and is told
 * apart by name_ at each choose. A name should pass known first, since the constructor drops the
 * parser's error and choose treats any name it has not matched as an oracle. For a level, observe
 * has to run before choose, or it decides on an outdated memory.
 */
#include "MatchPlayers.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "ai/Determinizer.h"
#include "ai/RuleOfThumb.h"
#include "ai/RuleOfThumbPlayer.h"
#include "ai/Search.h"
#include "ai/SearchPlayer.h"

namespace {
// The settings of a searching level named `name` (a level and its `+key=value` changes), or
// false with the reason.
bool search_settings(const std::string& name, SearchPlayer::Settings& settings, std::string& error) {
    // The text before the first '+' selects a full set of defaults, and each later part overwrites
    // one field. A repeated key therefore ends with its last value: hard+playouts=100+playouts=50
    // searches with 50. On failure settings may already be partly changed.
    std::stringstream parts(name);
    std::string part;
    std::getline(parts, part, '+');
    if (part == "normal") {
        settings = SearchPlayer::normal();
    } else if (part == "hard") {
        settings = SearchPlayer::hard();
    } else {
        error = "unknown player '" + name + "'";
        return false;
    }
    while (std::getline(parts, part, '+')) {
        const auto equals = part.find('=');
        const std::string key = part.substr(0, equals);
        char* end = nullptr;
        const long value =
            equals == std::string::npos ? -1 : std::strtol(part.c_str() + equals + 1, &end, 10);
        // The missing '=' must be tested first, because end is still null in that case.
        if (equals == std::string::npos || *end != '\0' || value < 0) {
            error = "bad change '" + part + "' in '" + name + "'";
            return false;
        }
        // The ranges are part of the conditions, so a value out of range, such as noise=101,
        // reaches the last branch and gets the same error as an unknown key. Zero is refused for
        // playouts but allowed for mulligan, where it has a meaning of its own.
        if (key == "playouts" && value > 0) {
            settings.playouts = static_cast<int>(value);
        } else if (key == "mulligan") {
            settings.mulligan_playouts = static_cast<int>(value);
        } else if (key == "noise" && value <= 100) {
            settings.playout_noise_percent = static_cast<int>(value);
        } else if (key == "rulesplays" && value <= 100) {
            settings.rules_play_percent = static_cast<int>(value);
        } else if (key == "randomplays" && value <= 100) {
            settings.random_play_percent = static_cast<int>(value);
        } else if (key == "tuned") {
            settings.tuned_playouts = value != 0;
        } else if (key == "memory") {
            settings.remember = value != 0;
        } else if (key == "count") {
            settings.deal.count_out_of_game = value != 0;
        } else if (key == "trust" && value <= 100) {
            settings.deal.trust_in_play_percent = static_cast<int>(value);
        } else {
            error = "bad change '" + part + "' in '" + name + "'";
            return false;
        }
    }
    return true;
}
}  // namespace

bool MatchPlayers::known(const std::string& name, std::string& error) {
    if (name == "random" || name == "lefttoright" || name == "oracle" || name == "handoracle" ||
        name == "rules" || name == "easy")
        return true;
    // 11 is the length of "easy+noise=", so atoi starts at the number.
    if (name.rfind("easy+noise=", 0) == 0) return std::atoi(name.c_str() + 11) >= 0;
    // The settings are thrown away; using the constructor's own parser keeps the two in agreement
    // about which names are valid.
    SearchPlayer::Settings settings;
    return search_settings(name, settings, error);
}

namespace {
// A positive count never drops to zero: 40 playouts at 1 percent would round down to 0 and become
// 1. Zero stays zero, because for the mulligan it switches the search off.
int scaled(int playouts, int percent) {
    return playouts > 0 ? std::max(1, static_cast<int>(static_cast<long>(playouts) * percent / 100)) : 0;
}
}  // namespace

MatchPlayers::MatchPlayers(const std::string& name, std::uint64_t seed, int budget_percent)
    : name_(name), budget_percent_(budget_percent) {
    std::string error;
    SearchPlayer::Settings settings;
    if (name == "easy") {
        level_ = ComputerPlayer::create(Difficulty::Easy, seed);
    } else if (name.rfind("easy+noise=", 0) == 0) {
        level_ = std::make_unique<RuleOfThumbPlayer>(std::atoi(name.c_str() + 11), seed);
    } else if (search_settings(name, settings, error)) {
        // Scaling comes after the changes in the name, so it applies to a playouts=N given there
        // as well.
        settings.playouts = scaled(settings.playouts, budget_percent);
        settings.mulligan_playouts = scaled(settings.mulligan_playouts, budget_percent);
        level_ = std::make_unique<SearchPlayer>(settings, seed);
    }
}

void MatchPlayers::observe(const Match& match, int seat) {
    // The baselines read the match itself in choose, so nothing is remembered for them.
    if (level_) memory_.observe(match.view(seat, false));
}

Move MatchPlayers::choose(const Match& match, std::uint64_t seed) const {
    const int seat = match.current_seat();
    const std::vector<Move> legal = match.legal_moves(seat);
    // A level draws on the seed from its construction; the seed of this call reaches only the
    // baselines below.
    if (level_) return level_->choose(match.view(seat, false), legal, memory_);
    if (name_ == "rules") return RuleOfThumb::choose(match, legal);
    if (name_ == "random") {
        // A new generator for each call keeps choose const and makes the pick depend on seed and
        // legal alone. The list must not be empty, since size() - 1 would wrap round.
        std::mt19937_64 random(seed);
        return legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(random)];
    }
    if (name_ == "lefttoright") {
        // Relies on the order of legal: the first Play in it is taken as the leftmost card.
        for (const Move& move : legal)
            if (move.type == Move::Type::Play) return move;
        return match.phase() == MatchPhase::Mulligan ? Move::confirm(seat) : Move::end_turn(seat);
    }
    // oracle: the hard search over the real position (with fresh dice: the cards are what it sees)
    if (match.phase() != MatchPhase::Play) return RuleOfThumb::choose(match, legal);
    Search::Budget budget;
    // Starts from the unchanged hard level, so both oracles search as many playouts as "hard" does
    // at the same budget percent.
    budget.playouts = scaled(SearchPlayer::hard().playouts, budget_percent_);
    const bool sees_deck = name_ == "oracle";
    // Holds match by reference, so it is valid only during this call. For handoracle a
    // Fisher-Yates shuffle swaps each position i with a random one from 0 to i; the cast to int
    // makes an empty deck start at -1 and skip the loop.
    auto deal = [&match, sees_deck](SimRandom& random) {
        MatchSetup setup = Determinizer::reveal(match, random);
        // handoracle: sees the other hand, not the deck's order.
        if (!sees_deck)
            for (int i = static_cast<int>(setup.deck.size()) - 1; i > 0; --i)
                std::swap(setup.deck[i], setup.deck[random.index(i + 1)]);
        return setup;
    };
    return Search::choose(deal, legal, budget, seed).move;
}
