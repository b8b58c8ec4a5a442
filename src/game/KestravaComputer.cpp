// The table's source, seen from the shell: the match of a table on this computer and its
// computer seat, the source's own step each frame, and the state the table view reads. The
// computer is polled once a frame, thinks on a worker thread while the table is idle on its move,
// and its move goes through the same path as a person's click. Each step comes after a visible
// pause (half a second in the game), so a person can follow it.
#include <stdexcept>

#include "app/Console.h"
#include "game/Kestrava.h"
#include "game/LocalTable.h"

namespace {
LocalTable& require_local(LocalTable* local) {
    if (!local) throw std::logic_error("the table's match is not held on this computer");
    return *local;
}
}  // namespace

const Match& Kestrava::match() const {
    return require_local(local_).match();
}

void Kestrava::load_position(const MatchSetup& setup) {
    require_local(local_).load_position(setup);
}

void Kestrava::seat_computer(int seat, Difficulty level, std::uint64_t seed,
                             std::chrono::milliseconds pause) {
    require_local(local_).seat_computer(seat, level, seed, pause);
}

bool Kestrava::against_computer() const {
    return local_ && local_->against_computer();
}

bool Kestrava::computer_to_move() const {
    return local_ && local_->computer_to_move();
}

void Kestrava::step_source() {
    if (std::optional<Move> move = source_->poll(!is_animating())) {
        submit(*move);
    } else {
        // Another match over the network: the old one's screens, flights and log go first, and
        // its opening lines are followed by the deal line, as at a table on this computer.
        const bool new_match = source_->take_new_match();
        if (new_match) start_afresh();
        show_match_events();
        if (new_match) Console::print(DEAL_LINE);
    }
}

TableState Kestrava::table_state() const {
    TableState state;
    state.view = table_view();
    state.animating = is_animating();
    state.other_to_move = source_->other_to_move();
    if (computer_to_move()) state.waiting_line = "电脑思考中…";
    state.connection_lines = source_->connection_lines();
    state.awaiting_opponent = source_->awaiting_opponent();
    state.join_link = source_->join_link();
    state.end_turn_btn_rect = end_turn_btn_rect;
    state.confirm_mulligan_btn_rect = confirm_mulligan_btn_rect;
    return state;
}
