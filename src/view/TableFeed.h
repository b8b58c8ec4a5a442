#pragma once

#include <deque>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "app/Rect.h"
#include "match/MatchCard.h"
#include "match/SeatView.h"
#include "media/SdlHandles.h"
#include "view/Card.h"

// What the table shows besides its log and the running animation, as it stands now: the view
// of the seat at the table and the table's own state around it. Whoever runs the table (a local
// match, a match against the computer, a match on a server) fills it the same way.
struct TableState {
    // The seat at the table: its hand is the bottom row, the other hand the backs on top. The
    // view's log is left out: the table keeps a log of its own.
    SeatView view;
    // Something moves on the table or waits to move.
    bool animating = false;
    // The other side is on its move (the computer, a remote player) or the table cannot move
    // yet: left clicks wait and the end-turn button is grey.
    bool other_to_move = false;
    // The line beneath the end-turn button while the other side moves, or empty.
    std::string waiting_line;
    // The connection's state and, until both seats are taken, what to tell the other player;
    // empty at a table without a connection.
    std::vector<std::string> connection_lines;
    // The other seat is still free: the mulligan's button and selection are not offered.
    bool awaiting_opponent = false;
    // While the other seat is free, the link to it, shown with its QR code; else empty.
    std::string join_link;
    Rect end_turn_btn_rect;
    Rect confirm_mulligan_btn_rect;
};

// The source the table view reads every frame: the table's state, its log, the running
// animation and the looks of cards. The view only reads it and never changes the match.
class TableFeed {
  public:
    virtual ~TableFeed() = default;
    virtual TableState table_state() const = 0;
    // The table's log as it shows it, newest last.
    virtual const std::deque<std::string>& table_log() const = 0;
    // The animation running now, or nullptr.
    virtual Animation* running_animation() const = 0;
    // A card of the match as the table shows it: name, description, picture.
    virtual CardPtr card_for(const MatchCard& card) const = 0;
    // The picture of a card kind by its name, or nullptr when there is none.
    virtual SharedSurface cached_image(const std::string& name) const = 0;
};
