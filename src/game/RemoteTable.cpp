/*
 * Plays a match held on a server by keeping a local copy of what the server last sent. Opening
 * runs connect(), then drain(), which answers an opened link with a create, join or resume
 * request; the first snapshot completes the seating. From then on drain() only queues messages,
 * and poll(), called regularly, hands them to handle() as soon as no step is waiting to land.
 * Moves go out through submit() and change nothing here until the server's update arrives. A link
 * that drops during an undecided match is retried by poll() until the grace time runs out.
 */
#include "game/RemoteTable.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "net/ClientLink.h"
#include "net/Protocol.h"

namespace {
// Ceiling of the reconnect delay that link_closed() doubles: after a seating snapshot the waits
// are 1, 2, 4, 8 and then 8 seconds again.
constexpr std::chrono::milliseconds MAX_PAUSE{8000};

// "M:SS" of the whole seconds left until `deadline`, rounded up.
std::string countdown(RemoteTable::Clock::time_point deadline) {
    // With 64.3 s left this gives 65 and the text "1:05". Rounding up keeps "0:00" for a deadline
    // that has been reached, and the clamp below holds it there afterwards.
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - RemoteTable::Clock::now()).count();
    const long seconds = std::max<long>(0, static_cast<long>(left));
    const long rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

// The link's reason for ending (English, for logs) as one Chinese sentence for the player.
std::string closed_sentence(const std::string& reason, const std::string& server) {
    // rfind from position 0 can match only at the very start, so a prefix found later in the
    // reason does not count. A reason that matches none of them gets the general sentence at the
    // end.
    auto starts = [&reason](const char* prefix) { return reason.rfind(prefix, 0) == 0; };
    if (starts("cannot resolve")) return "无法解析服务器地址 " + server + "（" + reason + "）";
    if (starts("cannot connect")) return "无法连接服务器 " + server + "（" + reason + "）";
    if (starts("TLS")) return "无法与服务器 " + server + " 建立加密连接（" + reason + "）";
    if (starts("refused by the server") || starts("the server did not take the subprotocol"))
        return "服务器拒绝了连接：双方的协议版本不同（本游戏使用 " + std::string(Protocol::SUBPROTOCOL) +
               "；" + reason + "）";
    return "与服务器 " + server + " 的连接中断（" + reason + "）";
}

MatchEvent log_event(const std::string& text) {
    MatchEvent event;
    event.type = MatchEvent::Type::LogLine;
    event.text = text;
    return event;
}
}  // namespace

RemoteTable::RemoteTable(Request request) : request_(std::move(request)) {
    view_.names = {"玩家1", "玩家2"};
}

RemoteTable::~RemoteTable() = default;

// Returns true once the link has started, which is not yet a seat: state_ stays as it was and the
// request goes out when drain() sees the link open. A failed start means Lost, also when poll()
// calls this for a retry.
bool RemoteTable::connect() {
    // The code once known (to join, to resume, from the welcome of a match created here) goes
    // into the handshake, so that a proxy routes every later connection to the match's server.
    ClientOptions options = request_.link;
    options.match_code = code_;
    link_ = std::make_unique<ClientLink>(options);
    // The callback reads notify_ each time it runs, so a notifier set or changed after connecting
    // still takes effect.
    link_->set_notify([this] {
        if (notify_) notify_();
    });
    std::string error;
    if (!link_->start(error)) {
        link_.reset();
        lost_reason_ = error;
        state_ = State::Lost;
        return false;
    }
    return true;
}

// Blocks until seated, failed or out of time; an empty string means seated.
std::string RemoteTable::open(std::chrono::milliseconds timeout) {
    std::string error = begin_open();
    if (!error.empty()) return error;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Measured afresh against one fixed deadline, so waits add up: after 1200 ms of a 5000 ms
        // timeout the next wait is at most 3800 ms. The cast truncates, so less than a millisecond
        // left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            link_.reset();
            return no_answer();
        }
        switch (step_open(left, error)) {
            case Opening::Seated:
                return {};
            case Opening::Failed:
                return error;
            case Opening::Connecting:
                break;
        }
    }
}

std::string RemoteTable::begin_open() {
    if (request_.code) {
        // A kept seat of this match that no running client holds (a second window on this
        // computer joins as the other seat instead of taking the first window's).
        if (std::optional<SeatTokenStore::Claim> kept =
                request_.tokens.claim(request_.link.address.host_port(), *request_.code)) {
            token_ = kept->seat.token;
            seat_ = kept->seat.seat;
            held_ = std::move(kept->lock);
            held_seat_ = seat_;
        }
        // Set whether or not a kept seat was claimed. With a token drain() then resumes, without
        // one it joins.
        code_ = *request_.code;
    }
    if (!connect()) return lost_reason_;
    return {};
}

// One round of opening; a wait of zero only looks at what has already arrived. Once seated it
// returns before draining, leaving later messages to poll().
RemoteTable::Opening RemoteTable::step_open(std::chrono::milliseconds wait, std::string& error) {
    if (state_ == State::Seated && seated_once_) return Opening::Seated;
    if (state_ != State::Lost) {
        if (link_ && wait.count() > 0) link_->wait(wait);
        drain();
    }
    if (state_ == State::Lost) {
        link_.reset();
        error = lost_reason_;
        return Opening::Failed;
    }
    return state_ == State::Seated && seated_once_ ? Opening::Seated : Opening::Connecting;
}

void RemoteTable::drain() {
    if (!link_) return;
    std::optional<std::string> closed;
    // A close is only noted in this loop and acted on after it, because link_closed() destroys the
    // link that other events of the same batch may still send through.
    for (LinkEvent& event : link_->poll()) {
        switch (event.kind) {
            case LinkEvent::Kind::Opened: {
                // No code creates a match, a code alone joins it, and a code with a token resumes
                // the seat. After a welcome both are set, so a reconnect resumes.
                ClientMessage hello = CreateRequest{};
                if (!code_.empty() && !token_.empty()) {
                    hello = ResumeRequest{code_, token_};
                } else if (!code_.empty()) {
                    hello = JoinRequest{code_};
                }
                link_->send(Protocol::encode(hello));
                break;
            }
            case LinkEvent::Kind::Message: {
                std::string error;
                if (std::optional<ServerMessage> message = Protocol::decode_server(event.text, error)) {
                    // Before the first snapshot nothing is shown, so nothing waits on a flight.
                    if (!seated_once_) {
                        handle(*message);
                    } else {
                        // Queued in arrival order, so that an update cannot overtake draws of an
                        // earlier one that are still to land.
                        inbox_.push_back(std::move(*message));
                    }
                }
                break;
            }
            case LinkEvent::Kind::Closed:
                closed = event.text;
                break;
        }
    }
    if (closed) link_closed(*closed);
}

void RemoteTable::handle(const ServerMessage& message) {
    std::visit(
        [this](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, WelcomeMessage>) {
                seat_ = m.seat;
                code_ = m.code;
                token_ = m.token;
                grace_s_ = m.grace_s;
                // Comes after the fields above, since it stores the seat, code and token just
                // received.
                save_token();
            } else if constexpr (std::is_same_v<T, SnapshotMessage>) {
                // After the end a snapshot of an undecided match is the next match both asked for.
                const bool next_match =
                    seated_once_ && view_.phase == MatchPhase::Decided && m.view.phase != MatchPhase::Decided;
                if (next_match) {
                    new_match_ = true;
                    again_asked_ = false;
                    opponent_again_ = false;
                    seen_log_.clear();  // its whole log is new
                    save_token();       // the seat is kept again for this match
                }
                landings_.clear();
                view_ = m.view;
                // The log reaches the screen as events, so the view's own copy is dropped.
                view_.log.clear();
                legal_ = m.legal;
                opponent_ = m.opponent;
                // The server sends seconds left, not a time of day, so the two computers' clocks
                // need not agree.
                opponent_deadline_ = Clock::now() + std::chrono::seconds(m.grace_left_s);
                // The first snapshot brings the whole log; one after a resume what this table
                // has not shown yet.
                for (MatchEvent& line : seen_log_.take(m.log, m.printed)) events_.push_back(std::move(line));
                in_flight_.reset();
                // A snapshot that waited in the inbox while its link closed shows the table but
                // does not seat it: the link is gone, and the table must reconnect.
                if (link_) {
                    state_ = State::Seated;
                    pause_ = std::chrono::milliseconds(1000);
                }
                seated_once_ = true;
            } else if constexpr (std::is_same_v<T, UpdateMessage>) {
                // Only the answer to the outstanding move frees the player: with move 7 in flight,
                // an update carrying id 6 or none leaves it waiting.
                if (m.id && in_flight_ && *m.id == *in_flight_) in_flight_.reset();
                if (m.steps.empty()) return;
                take_step(m.steps.front());
                // Of three steps the first shows now and two wait for land_next_draw(). Once
                // seated, poll() handles a message only when landings_ is empty, so this
                // overwrites no waiting step.
                landings_.assign(m.steps.begin() + 1, m.steps.end());
            } else if constexpr (std::is_same_v<T, RefusedMessage>) {
                if (m.id && in_flight_ && *m.id == *in_flight_) in_flight_.reset();
                events_.push_back(log_event(m.reason));
            } else if constexpr (std::is_same_v<T, OpponentMessage>) {
                opponent_ = m.state;
                opponent_again_ = m.again;
                opponent_deadline_ = Clock::now() + std::chrono::seconds(m.grace_left_s);
            } else if constexpr (std::is_same_v<T, ErrorMessage>) {
                if (!seated_once_) {
                    if (m.code == Protocol::BAD_TOKEN && !code_.empty()) {
                        // The kept token is stale: forget it and ask for the free seat instead.
                        forget_token();
                        token_.clear();
                        // Before the first snapshot this runs only inside drain(), which holds a
                        // link and puts off closing it, so link_ is set here.
                        link_->send(Protocol::encode(ClientMessage{JoinRequest{code_}}));
                        return;
                    }
                    lost_reason_ = m.message.empty() ? m.code : m.message;
                    state_ = State::Lost;
                    return;
                }
                // Once seated, a rejected token ends the match here, while other errors are merely
                // logged and play goes on.
                if (m.code == Protocol::BAD_TOKEN) {
                    lost_reason_ = m.message;
                    state_ = State::Lost;
                    return;
                }
                events_.push_back(log_event("服务器：" + m.message));
            }
        },
        message);
}

void RemoteTable::take_step(const UpdateStep& step) {
    view_ = step.view;
    view_.log.clear();
    legal_ = step.legal;
    for (const MatchEvent& event : step.events) {
        if (event.type == MatchEvent::Type::LogLine || event.type == MatchEvent::Type::ConsoleLine)
            seen_log_.keep(event.text);
        events_.push_back(event);
    }
    // A decided match needs no resuming. code_ and token_ themselves stay, so save_token() can
    // keep the seat again if a next match starts.
    if (view_.phase == MatchPhase::Decided) forget_token();
}

void RemoteTable::link_closed(const std::string& reason) {
    link_.reset();
    if (state_ == State::Lost) return;
    if (!seated_once_) {
        lost_reason_ = closed_sentence(reason, request_.link.address.host_port());
        state_ = State::Lost;
        return;
    }
    if (view_.phase == MatchPhase::Decided) {
        lost_reason_ = "对局已结束";
        state_ = State::Lost;
        return;
    }
    const Clock::time_point now = Clock::now();
    // Failed retries come through here too; only the first drop sets the time. With 60 s of grace,
    // a retry failing at second 30 still leaves the end at second 60.
    if (state_ != State::Reconnecting) dropped_at_ = now;
    state_ = State::Reconnecting;
    in_flight_.reset();
    next_try_ = now + pause_;
    pause_ = std::min(pause_ * 2, MAX_PAUSE);
}

void RemoteTable::save_token() {
    if (code_.empty() || token_.empty()) return;
    // The lock first: between the file's write and the lock another process would find the seat
    // free.
    if (!held_.held() || held_seat_ != seat_) {
        held_ = request_.tokens.hold(request_.link.address.host_port(), code_, seat_);
        held_seat_ = seat_;
    }
    std::string error;
    if (!request_.tokens.save(request_.link.address.host_port(), code_, SeatTokenStore::Seat{seat_, token_},
                              error) &&
        !error.empty())  // a store with no place keeps nothing, and says nothing
        std::fprintf(stderr, "KESTRAVA: %s\n", error.c_str());
}

// Works on held_seat_, the seat actually kept, and does nothing when that is -1. The entry goes
// before the lock is released, so no other process can claim it in between.
void RemoteTable::forget_token() {
    if (code_.empty() || held_seat_ < 0) return;
    request_.tokens.forget(request_.link.address.host_port(), code_, held_seat_);
    held_ = SeatLock();
    held_seat_ = -1;
}

std::vector<MatchEvent> RemoteTable::take_events() {
    return std::exchange(events_, {});
}

// Success means sent, not accepted: a refusal arrives later as a log line. The guard also ensures
// a link, because the Seated state is left whenever the link closes.
Match::Outcome RemoteTable::submit(const Move& move) {
    if (other_to_move()) return Match::Outcome{false, "现在不能行动"};
    const std::int64_t id = next_id_++;
    link_->send(Protocol::encode(ClientMessage{MoveRequest{id, move}}));
    in_flight_ = id;
    return Match::Outcome{true, {}};
}

void RemoteTable::land_next_draw() {
    if (landings_.empty()) return;
    // Copied before the pop, which would destroy the step that take_step() still has to read.
    const UpdateStep step = landings_.front();
    landings_.pop_front();
    take_step(step);
}

void RemoteTable::ask_again() {
    if (view_.phase != MatchPhase::Decided || again_asked_ || !link_ || state_ != State::Seated) return;
    link_->send(Protocol::encode(ClientMessage{AgainRequest{}}));
    again_asked_ = true;
}

std::optional<Move> RemoteTable::poll(bool table_idle) {
    // Steps whose flights are gone (none was made for them) land now.
    if (table_idle) {
        while (!landings_.empty()) land_next_draw();
    }
    drain();
    // Stops at an update that leaves steps to land; the messages behind it wait until those have
    // landed.
    while (landings_.empty() && !inbox_.empty()) {
        const ServerMessage message = std::move(inbox_.front());
        inbox_.pop_front();
        handle(message);
    }
    const Clock::time_point now = Clock::now();
    // No link means no attempt is under way, so a running attempt is not cut short by the grace
    // time.
    if (state_ == State::Reconnecting && !link_) {
        if (now >= dropped_at_ + std::chrono::seconds(grace_s_)) {
            state_ = State::Lost;
            lost_reason_ = "重连超时";
        } else if (now >= next_try_) {
            connect();
        }
    }
    return std::nullopt;
}

// Also true when nobody is to move but the player must wait: not seated, opponent not present, a
// move unanswered, or steps and messages not yet shown.
bool RemoteTable::other_to_move() const {
    return state_ != State::Seated || opponent_ != OpponentState::Present || in_flight_.has_value() ||
           !landings_.empty() || !inbox_.empty() || legal_.empty();
}

std::string RemoteTable::link() const {
    // The code follows the #, a part that browsers do not send with the page request.
    return (request_.link.address.tls ? "https://" : "http://") + shown_address() + "/#" + code_;
}

std::string RemoteTable::join_link() const {
    // Offered only while the other seat has not been taken; an opponent who is merely away gets no
    // new invitation.
    if (state_ != State::Seated || opponent_ != OpponentState::Absent || view_.phase == MatchPhase::Decided)
        return {};
    return link();
}

std::vector<std::string> RemoteTable::connection_lines() const {
    // After the end only what matters for another match is said.
    if (view_.phase == MatchPhase::Decided) {
        // The first case that holds wins, so a lost connection or a departed opponent hides any
        // request for another match.
        if (state_ != State::Seated) return {"连接已断开，无法再来一局"};
        if (opponent_ != OpponentState::Present) return {"对手已离开"};
        if (again_asked_) return {"已请求再来一局，等待对手…"};
        if (opponent_again_) return {"对手想再来一局"};
        return {};
    }
    switch (state_) {
        case State::Connecting:
            return {"正在连接服务器…"};
        case State::Reconnecting:
            // The same sum by which poll() gives up, so the countdown ends when the retries do.
            return {"连接已断开，正在重连… " + countdown(dropped_at_ + std::chrono::seconds(grace_s_))};
        case State::Lost:
            return {"连接已断开：" + lost_reason_};
        case State::Seated:
            break;
    }
    switch (opponent_) {
        case OpponentState::Absent: {
            std::vector<std::string> lines{"等待对手加入…", "对局码 " + code_};
            // Three addresses at most: the band above the hand holds no more lines.
            const std::vector<std::string>& shown = request_.shown_addresses;
            for (std::size_t i = 0; i < shown.size() && i < 3; ++i)
                lines.push_back((i == 0 ? "地址 " : "或 ") + shown[i]);
            return lines;
        }
        case OpponentState::Away:
            return {"对手已断线，等待重连 " + countdown(opponent_deadline_)};
        case OpponentState::Present:
            break;
    }
    return {};
}
