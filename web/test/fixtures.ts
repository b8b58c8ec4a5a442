// Small views and messages as the server writes them, for the page's unit tests.
import { SeatView } from "../src/protocol";

export function viewJson(over: Partial<Record<keyof SeatView, unknown>> = {}): Record<string, unknown> {
  return {
    seat: 0,
    names: ["玩家1", "玩家2"],
    hand: [
      { kind: "headquarters", derived: false },
      { kind: "raid", derived: false },
    ],
    other_hand_size: 5,
    headquarters: ["in_hand", "in_hand"],
    pending_draws: [0, 0],
    deck_size: 61,
    played_pile: [],
    out_of_game: [],
    phase: "play",
    current_seat: 0,
    turn: 3,
    plays_this_turn: 0,
    max_plays_per_turn: 2,
    mulligan_done: [true, true],
    mulligan_selection: [],
    winner: null,
    drawn: false,
    legal: ["play 1", "end"],
    ...over,
  };
}

export const text = (o: unknown): string => JSON.stringify(o);
