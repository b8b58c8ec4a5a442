/*
 * Chooses by simulation: each round deals one full position, tries every candidate on it and plays
 * each match on with rules of thumb mixed with random moves. Both choose and choose_mulligan add
 * up the scores from playout and take the candidate with the highest total. A win for the
 * searching seat counts 1, a loss 0, and a match without a winner or cut short 0.5.
 */
#include "ai/Search.h"

#include <algorithm>

#include "ai/RuleOfThumb.h"

double Search::playout(Match& match, int seat, const Budget& budget, SimRandom& noise) {
    while (!match.decided()) {
        if (match.turn() >= budget.turn_cap) return 0.5;
        const std::vector<Move> legal = match.legal_moves(match.current_seat());
        const Move move = noise.chance(budget.noise_percent, 100)
                              ? legal[noise.index(static_cast<int>(legal.size()))]
                              : RuleOfThumb::choose(match, legal, *budget.playout);
        // A refused move would leave the position as it was and could repeat forever, so the
        // playout stops with the neutral score.
        if (!match.apply(move).accepted) return 0.5;
        match.land_all_draws();
    }
    if (!match.winner()) return 0.5;
    return *match.winner() == seat ? 1.0 : 0.0;
}

Search::Result Search::choose(const Dealer& deal, const std::vector<Move>& legal, const Budget& budget,
                              std::uint64_t seed) {
    SimRandom random(seed);
    Result result;
    result.moves = legal;
    const int count = static_cast<int>(result.moves.size());
    result.visits.assign(count, 0);
    result.mean.assign(count, 0.0);
    if (count == 0) return result;
    result.move = result.moves[0];
    if (count == 1) return result;

    const int seat = result.moves[0].seat;
    std::vector<double> total(count, 0.0);
    // The budget is shared among the moves: 100 playouts over 6 moves give 16 rounds, 96 playouts.
    // With fewer playouts than moves, one round still runs, so every move is visited.
    const int rounds = std::max(1, budget.playouts / count);
    for (int round = 0; round < rounds; ++round) {
        Match base = Match::from_setup(deal(random));
        base.set_quiet(true);
        const std::uint64_t dice = random.next();
        for (int i = 0; i < count; ++i) {
            Match match = base;
            // Restarting the noise from the same dice for every move, on a copy of the same deal,
            // keeps luck from favouring one candidate.
            SimRandom noise(dice);
            match.apply(result.moves[i]);
            match.land_all_draws();
            total[i] += playout(match, seat, budget, noise);
            ++result.visits[i];
            ++result.playouts;
        }
        // A round moves the difference of two totals by at most one: once the leader's margin
        // exceeds the rounds left, no other move can catch up and the rest would only confirm it.
        double first_total = -1.0, second_total = -1.0;
        for (double value : total) {
            if (value > first_total) {
                second_total = first_total;
                first_total = value;
            } else if (value > second_total) {
                second_total = value;
            }
        }
        // With 10 rounds, after round index 6 three remain: a lead of 3 could still be tied, 3.5
        // ends the search.
        if (first_total - second_total > rounds - 1 - round) break;
    }
    int best = 0;
    for (int i = 0; i < count; ++i) {
        result.mean[i] = total[i] / result.visits[i];
        // Visits are equal across moves, so totals rank like means; a tie keeps the earlier legal
        // move.
        if (total[i] > total[best]) best = i;
    }
    result.move = result.moves[best];
    return result;
}

std::set<int> Search::choose_mulligan(const Dealer& deal, const std::vector<MatchCard>& hand,
                                      const Budget& budget, std::uint64_t seed) {
    std::vector<int> slots;
    for (int slot = 0; slot < static_cast<int>(hand.size()); ++slot)
        if (hand[slot].kind != CardKind::Headquarters) slots.push_back(slot);
    // One choice per subset of the slots: four cards besides the Headquarters give 16, and mask 5
    // sends back the first and third of them.
    const int count = 1 << slots.size();
    std::vector<std::set<int>> choices(count);
    for (int mask = 0; mask < count; ++mask)
        for (int bit = 0; bit < static_cast<int>(slots.size()); ++bit)
            if (mask & (1 << bit)) choices[mask].insert(slots[bit]);
    if (count == 1) return {};

    SimRandom random(seed);
    std::vector<double> total(count, 0.0);
    const int rounds = std::max(1, budget.playouts / count);
    for (int round = 0; round < rounds; ++round) {
        MatchSetup base = deal(random);
        const int seat = base.current_seat;
        const std::uint64_t dice = random.next();
        for (int i = 0; i < count; ++i) {
            base.mulligan_selection = choices[i];
            Match match = Match::from_setup(base);
            match.set_quiet(true);
            SimRandom noise(dice);
            // A refused confirmation adds nothing, so that choice scores this deal like a loss.
            if (!match.apply(Move::confirm(seat)).accepted) continue;
            match.land_all_draws();
            total[i] += playout(match, seat, budget, noise);
        }
    }
    return choices[std::max_element(total.begin(), total.end()) - total.begin()];
}
