// Which cards left the game in one update step, and where each was on the table. The wire names
// no discards, but the view lists every card out of the game in order, so the ones a step added
// are known; where each came from is read off this seat's hand before and after the step. Only
// the view's public facts are used: the page holds no rules.

import { CardView, MatchEvent, SeatView } from "./protocol";

/** A card that left the game from `seat`'s hand; `slot` is where it lay before the step (for
 *  the other seat, whose cards are backs, a slot in the middle of its row). */
export interface Departure {
  card: CardView;
  seat: number;
  slot: number;
}

const same = (a: CardView, b: CardView): boolean => a.kind === b.kind && a.derived === b.derived;

interface Held {
  card: CardView;
  slot: number;
}

/** One reading of the own hand: the cards kept (a prefix of the hand after), the rest removed. */
interface Reading {
  ownSlots: Array<number | null>;
  excess: number;
  kept: number;
  matched: number;
}

/**
 * The cards the step added to `out_of_game`, in order, each with the hand it left.
 *
 * A step only removes cards from a hand (anywhere) and appends cards at its end, so the hand
 * after is some of the cards before, in their order, then the new ones. Every way of keeping a
 * subsequence of the hand before as the start of the hand after is tried (a hand holds five
 * cards, so at most 32 ways); a new card out of the game left this hand when the reading removes
 * a card just like it. The reading chosen is the one that asks the other hand to have lost no
 * more cards than its count says, then the one that keeps the most cards (nothing removed and
 * put back), then the one that explains the most departures.
 */
export function departures(before: SeatView, after: SeatView, events: readonly MatchEvent[]): Departure[] {
  if (after.out_of_game.length <= before.out_of_game.length) return [];
  const fresh = after.out_of_game.slice(before.out_of_game.length);
  const own = before.seat;
  const other = 1 - own;

  // The own hand less the cards this step played, each with its slot before the step.
  const rest: Held[] = before.hand.map((card, slot) => ({ card, slot }));
  let otherPlayed = 0;
  for (const e of events) {
    if (e.kind !== "played") continue;
    if (e.seat === own) {
      if (e.slot < rest.length) rest.splice(e.slot, 1);
    } else {
      otherPlayed++;
    }
  }
  // The cards the other hand lost, less those a landing draw brought it. Negative: the step
  // also gave it cards, so its count tells nothing about what it lost.
  const landed = (s: number): number => Math.max(0, (before.pending_draws[s] ?? 0) - (after.pending_draws[s] ?? 0));
  const otherLoss = before.other_hand_size - otherPlayed + landed(other) - after.other_hand_size;

  let best: Reading | null = null;
  for (let mask = 0; mask < 1 << rest.length; mask++) {
    const kept = rest.filter((_, i) => mask & (1 << i));
    if (kept.length > after.hand.length || !kept.every((h, i) => same(h.card, after.hand[i]!))) continue;
    const removed = rest.filter((_, i) => !(mask & (1 << i)));
    const ownSlots = fresh.map((card) => {
      const at = removed.findIndex((h) => same(h.card, card));
      return at < 0 ? null : removed.splice(at, 1)[0]!.slot;
    });
    const matched = ownSlots.filter((s) => s !== null).length;
    const excess = otherLoss < 0 ? 0 : Math.max(0, fresh.length - matched - otherLoss);
    const reading = { ownSlots, excess, kept: kept.length, matched };
    if (!best || better(reading, best)) best = reading;
  }

  const held = Math.max(1, before.other_hand_size - otherPlayed);
  const middle = Math.floor((held - 1) / 2);
  return fresh.map((card, i) => {
    const slot = best?.ownSlots[i] ?? null;
    return slot === null ? { card, seat: other, slot: middle } : { card, seat: own, slot };
  });
}

function better(a: Reading, b: Reading): boolean {
  if (a.excess !== b.excess) return a.excess < b.excess;
  if (a.kept !== b.kept) return a.kept > b.kept;
  return a.matched > b.matched;
}
