#include "ai/SearchPlayer.h"

#include <algorithm>

#include "ai/RuleOfThumb.h"
#include "ai/SimRandom.h"

SearchPlayer::Settings SearchPlayer::normal() {
    Settings settings;
    settings.playouts = 250;
    settings.remember = false;
    settings.deal.count_out_of_game = false;
    settings.tuned_playouts = false;
    // Most of its plays go by the rules of thumb: the search alone made it nearly as strong as
    // hard, and the levels are meant to be three different opponents.
    settings.rules_play_percent = 70;
    return settings;
}

SearchPlayer::Settings SearchPlayer::hard() {
    Settings settings;
    settings.playouts = 1000;
    settings.remember = true;
    settings.deal.count_out_of_game = true;
    settings.deal.trust_in_play_percent = 80;
    settings.mulligan_playouts = 2000;
    return settings;
}

SearchPlayer::SearchPlayer(const Settings& settings, std::uint64_t seed) : settings_(settings), seed_(seed) {
    budget_.playouts = settings.playouts;
    budget_.noise_percent = settings.playout_noise_percent;
    budget_.playout =
        settings.tuned_playouts ? &RuleOfThumb::playout_weights() : &RuleOfThumb::classic_weights();
}

Move SearchPlayer::mulligan_step(const SeatView& view, const std::vector<Move>& legal) const {
    // The wanted selection is searched from the hand alone (the selection made so far aside), so
    // every step of one mulligan aims at the same selection: one toggle at a time, then confirm.
    SeatView fresh = view;
    fresh.mulligan_selection.clear();
    Search::Budget budget = budget_;
    budget.playouts = settings_.mulligan_playouts;
    auto deal = [&fresh](SimRandom& random) { return Determinizer::sample(fresh, random); };
    const std::set<int> wanted =
        Search::choose_mulligan(deal, view.own_hand, budget, decision_seed(seed_, fresh));
    const int seat = view.seat;
    for (int slot = 0; slot < static_cast<int>(view.own_hand.size()); ++slot) {
        if (wanted.contains(slot) == view.mulligan_selection.contains(slot)) continue;
        const Move toggle = Move::toggle(seat, slot);
        if (std::find(legal.begin(), legal.end(), toggle) != legal.end()) return toggle;
    }
    return Move::confirm(seat);
}

Move SearchPlayer::decide(const SeatView& view, const std::vector<Move>& legal,
                          const SeatMemory& memory) const {
    if (view.phase == MatchPhase::Mulligan && settings_.mulligan_playouts > 0 && !legal.empty())
        return mulligan_step(view, legal);
    if (view.phase != MatchPhase::Play) return RuleOfThumb::choose(view, legal);
    if (settings_.rules_play_percent > 0 || settings_.random_play_percent > 0) {
        // A roll of its own, apart from the search's: which plays skip the search stays the
        // same whatever the search's budget.
        SimRandom offhand(decision_seed(seed_ ^ 0x6F66666861ull, view));
        const int roll = offhand.index(100);
        if (roll < settings_.random_play_percent && !legal.empty())
            return legal[offhand.index(static_cast<int>(legal.size()))];
        if (roll < settings_.random_play_percent + settings_.rules_play_percent)
            return RuleOfThumb::choose(view, legal);
    }
    const SeatMemory* remembered = settings_.remember ? &memory : nullptr;
    const Determinizer::Options& options = settings_.deal;
    auto deal = [&view, remembered, &options](SimRandom& random) {
        return Determinizer::sample(view, remembered, options, random);
    };
    return Search::choose(deal, legal, budget_, decision_seed(seed_, view)).move;
}
