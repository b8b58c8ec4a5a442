#pragma once

#include <optional>
#include <string>
#include <vector>

#include "match/Match.h"
#include "match/MatchCard.h"
#include "match/MatchEvent.h"
#include "match/Move.h"
#include "match/SeatView.h"

// Where the table's match comes from: a match on this computer (two people at one table, or a
// person against the computer) or a match held by a server. The shell reads the view of the
// seat at the table and the events since it last asked, submits that seat's moves, and lands
// the draws as their flights arrive; it never needs to know which kind of source it has.
class TableSource {
  public:
    virtual ~TableSource() = default;

    // The seat whose cards the table shows face up in the bottom row.
    virtual int table_seat() const = 0;
    // What that seat may know now, without the log (the table keeps its own).
    virtual SeatView view() const = 0;
    // What happened since the last call, oldest first: lines, plays, draws on their way, sounds.
    virtual std::vector<MatchEvent> take_events() = 0;
    // Hands a move of the seat at the table on. A local match answers at once; a remote one
    // answers accepted when the move was sent, and its events follow later.
    virtual Match::Outcome submit(const Move& move) = 0;
    // The first card on its way joins its hand; a draw flight calls this when it lands.
    virtual void land_next_draw() = 0;
    // Called once a frame; `table_idle`: nothing moves on the table. Returns a move the other
    // side makes now, for the shell to submit as it submits a click (the computer's), or nothing.
    virtual std::optional<Move> poll(bool table_idle) = 0;
    // True while a left click of the person at the table cannot be a move: the other side is on
    // its move, or the connection is not ready for one.
    virtual bool other_to_move() const = 0;
    // Only one seat sits at this table (against the computer, over the network): the other
    // seat's draws fly face down into the top row, and its hand is only ever shown as backs.
    virtual bool one_seat_at_table() const = 0;
    // The card in slot `k` of the top row when a seat at the table may see it.
    virtual std::optional<MatchCard> visible_top_card(int k) const = 0;
    // The connection's state and, while the other seat is still empty, what to tell the other
    // player; nothing for a match on this computer.
    virtual std::vector<std::string> connection_lines() const { return {}; }
    // True while the other seat has not been taken: no move can be made yet, so the table
    // offers none (no mulligan to choose).
    virtual bool awaiting_opponent() const { return false; }
    // The link that takes the other player to the free seat, shown while it is free and the
    // connection stands; empty otherwise.
    virtual std::string join_link() const { return {}; }
    // True when, after the end, this source itself can start another match with the same players
    // (a server's match); a match on this computer is dealt afresh by the shell instead.
    virtual bool offers_again() const { return false; }
    // After the end: asks for another match; it starts once the other player asked too.
    virtual void ask_again() {}
    // True once, when another match has taken the decided one's place: the table starts afresh
    // (its log too) before the events of the new match are shown.
    virtual bool take_new_match() { return false; }
};
