#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/SeatTokenStore.h"
#include "game/SeenLog.h"
#include "game/TableSource.h"
#include "net/ClientOptions.h"
#include "net/Messages.h"

class ClientLink;

// A match held by a server, seen from one seat: the table shows what the server sends (the
// seat's view, the events of each step, the other player's connection) and sends the seat's
// moves; it holds no Match. A draw's landing shows the next step the server sent. A dropped
// connection is tried again by itself, with growing pauses, while the server's grace lasts; the
// seat's token is kept in the player's state directory so that a new start finds it too.
class RemoteTable : public TableSource {
  public:
    using Clock = std::chrono::steady_clock;

    // Where to play: the server, a match code to join or resume (none: a new match), what to tell
    // the other player as the address (best first, never empty), and where the tokens are kept.
    struct Request {
        ClientOptions link;
        std::optional<std::string> code;
        std::vector<std::string> shown_addresses;
        SeatTokenStore tokens{std::nullopt};
    };

    explicit RemoteTable(Request request);
    ~RemoteTable() override;

    // Connects and takes the seat (created, joined, or resumed with a kept token), waiting up to
    // `timeout` for the server's welcome and first snapshot. An empty text when seated, else one
    // Chinese sentence saying why not.
    std::string open(std::chrono::milliseconds timeout);
    // open() in steps for a frame loop that must not stop: begin_open() starts connecting (an
    // empty text, else why it cannot even try); each step_open() waits at most `wait` for the
    // server and says where the attempt stands, with `error` set once it failed.
    enum class Opening { Connecting, Seated, Failed };
    std::string begin_open();
    Opening step_open(std::chrono::milliseconds wait, std::string& error);
    // The sentence for an attempt that ran out of time.
    std::string no_answer() const { return "服务器 " + request_.link.address.host_port() + " 没有应答"; }
    // Called from the link's thread whenever something arrived (e.g. to wake the frame loop).
    void set_notify(std::function<void()> notify) { notify_ = std::move(notify); }

    const std::string& code() const { return code_; }
    int seat() const { return seat_; }
    // The best of the addresses to tell the other player.
    const std::string& shown_address() const { return request_.shown_addresses.front(); }
    // True while the other seat has not been taken yet.
    bool waiting_for_opponent() const { return opponent_ == OpponentState::Absent; }
    // "http://HOST:PORT/#CODE" (https for a server reached through TLS): the match's link for a
    // browser, at the best of the addresses to tell the other player.
    std::string link() const;

    int table_seat() const override { return seat_; }
    SeatView view() const override { return view_; }
    std::vector<MatchEvent> take_events() override;
    Match::Outcome submit(const Move& move) override;
    void land_next_draw() override;
    std::optional<Move> poll(bool table_idle) override;
    bool other_to_move() const override;
    bool one_seat_at_table() const override { return true; }
    std::optional<MatchCard> visible_top_card(int) const override { return std::nullopt; }
    std::vector<std::string> connection_lines() const override;
    bool awaiting_opponent() const override { return waiting_for_opponent(); }
    std::string join_link() const override;
    bool offers_again() const override { return true; }
    void ask_again() override;
    bool take_new_match() override { return std::exchange(new_match_, false); }

  private:
    enum class State { Connecting, Seated, Reconnecting, Lost };

    // Starts a link; false with the reason in lost_reason_ when it cannot even try.
    bool connect();
    // Takes what the link queued.
    void drain();
    void handle(const ServerMessage& message);
    void take_step(const UpdateStep& step);
    void link_closed(const std::string& reason);
    // Holds the seat's lock (so that no other process on this computer resumes it) and keeps
    // its token.
    void save_token();
    // Forgets the kept token and lets the seat's lock go.
    void forget_token();

    Request request_;
    std::unique_ptr<ClientLink> link_;
    std::function<void()> notify_;
    State state_ = State::Connecting;
    std::string lost_reason_;
    int seat_ = 0;
    std::string code_;
    std::string token_;
    SeatLock held_;
    int held_seat_ = -1;
    int grace_s_ = 120;
    bool seated_once_ = false;
    SeatView view_;
    std::vector<Move> legal_;
    OpponentState opponent_ = OpponentState::Absent;
    Clock::time_point opponent_deadline_{};
    std::deque<ServerMessage> inbox_;
    std::deque<UpdateStep> landings_;
    std::vector<MatchEvent> events_;
    std::optional<std::int64_t> in_flight_;
    std::int64_t next_id_ = 1;
    Clock::time_point dropped_at_{};
    Clock::time_point next_try_{};
    std::chrono::milliseconds pause_{1000};
    SeenLog seen_log_;
    bool again_asked_ = false;     // this seat asked for another match after the end
    bool opponent_again_ = false;  // the other seat did
    bool new_match_ = false;       // another match began since the shell last asked
};
