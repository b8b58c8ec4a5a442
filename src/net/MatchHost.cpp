/*
 * Runs one match between two seats: it takes requests and the current time from its caller and
 * returns the messages to send, so it neither sends nor reads a clock itself. A move is checked,
 * appended to the match record, applied, and then turned into one update per seat. That order lets
 * a restart replay the record and reach the same state. Seats live in a second file, read before
 * the replay. The computer's move takes three calls: a request goes out, the answer is stored, and
 * a later step plays it when due. Hosts without a store skip all writing.
 */
#include "net/MatchHost.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "match/MatchRecord.h"
#include "net/DealOverride.h"
#include "net/MatchStore.h"
#include "net/Protocol.h"
#include "net/SeatToken.h"

namespace {
// The seats file: version 1 plain, version 2 with a checksum per line as in a record.
constexpr const char* SEATS_FORMAT = "kestrava-seats 1";
constexpr const char* SEATS_FORMAT_2 = "kestrava-seats 2";
// The line of a seat the server's computer plays: "computer SEAT LEVEL SEED".
constexpr const char* COMPUTER_LINE = "computer ";

Outgoing to(ConnectionId connection, const ServerMessage& message) {
    return Outgoing{connection, Protocol::encode(message), false, {}};
}

std::vector<MatchEvent> take_events(Match& match) {
    return match.take_events();
}

// Whether two views of a seat tell it the same: every field the wire carries (not the log).
bool same_view(const SeatView& a, const SeatView& b) {
    // apply() uses this to find seats that must hear of a move although no event reached them. A
    // view field that is not compared here can change without the seat being told.
    return a.seat == b.seat && a.names == b.names && a.own_hand == b.own_hand &&
           a.other_hand_size == b.other_hand_size && a.headquarters == b.headquarters &&
           a.pending_draws == b.pending_draws && a.deck_size == b.deck_size &&
           a.played_pile == b.played_pile && a.out_of_game == b.out_of_game && a.phase == b.phase &&
           a.current_seat == b.current_seat && a.turn == b.turn && a.plays_this_turn == b.plays_this_turn &&
           a.max_plays_per_turn == b.max_plays_per_turn && a.mulligan_done == b.mulligan_done &&
           a.mulligan_selection == b.mulligan_selection && a.winner == b.winner && a.drawn == b.drawn;
}
}  // namespace

MatchHost::MatchHost(std::string code, MatchStore* store, std::string data_dir, std::chrono::seconds grace,
                     int game, const MatchSeed& seed, const std::string& start_time)
    : code_(std::move(code)),
      store_(store),
      data_dir_(std::move(data_dir)),
      grace_(grace),
      game_(game),
      match_(seed, start_time) {
    // The opening events are drained here so that the first apply() does not report them as
    // results of a move. Both seats keep the same opening lines.
    const std::vector<MatchEvent> opening = take_events(match_);
    for (int seat = 0; seat < 2; ++seat) keep_log(seat, opening);
}

MatchHost::MatchHost(std::string code, Match match, std::array<std::deque<std::string>, 2> logs,
                     std::chrono::seconds grace)
    : code_(std::move(code)), grace_(grace), match_(std::move(match)) {
    // The logs are handed in ready made, so the match's waiting events are dropped instead of
    // being logged a second time.
    match_.take_events();
    for (int seat = 0; seat < 2; ++seat) {
        seats_[seat].taken = true;
        seats_[seat].log = std::move(logs[seat]);
        // The printed flags must have one entry per log line, because snapshot() uses positions in
        // one as positions in the other. Lines taken over this way all count as not printed.
        seats_[seat].printed.assign(seats_[seat].log.size(), false);
    }
}

std::unique_ptr<MatchHost> MatchHost::create(const std::string& code, const MatchSeed& seed,
                                             const std::string& start_time, MatchStore* store,
                                             const std::string& data_dir, std::chrono::seconds grace,
                                             std::string& error) {
    std::unique_ptr<MatchHost> host(new MatchHost(code, store, data_dir, grace, 1, seed, start_time));
    // A test's override of the deal (see DealOverride), read once; never for a recorded match.
    static const std::optional<DealOverride> override_deal = [] {
        std::string note;
        std::optional<DealOverride> found = DealOverride::from_environment(note);
        if (!note.empty()) std::cerr << "kestrava-server: " << note << "\n";
        return found;
    }();
    // The override rebuilds the match from a changed setup, and draining its events keeps them out
    // of the first update. The logs still hold the opening lines that the constructor kept. With a
    // store the override is skipped, since the record holds only the seed and a replay would deal
    // differently.
    if (override_deal && !store) {
        host->match_ = Match::from_setup(override_deal->apply(host->match_.setup()));
        host->match_.take_events();
    }
    // The header must be in the record before any move is appended. Writing it also moves
    // record_chain_ on, so the first move's checksum follows from the header. On failure no host
    // is returned.
    if (store &&
        !store->append(host->record_name(1), MatchRecord::header(seed, start_time, host->record_chain_))) {
        error = "无法写入对局记录 " + host->record_path();
        return nullptr;
    }
    return host;
}

std::unique_ptr<MatchHost> MatchHost::restore(const std::string& code, MatchStore* store,
                                              const std::string& data_dir, std::chrono::seconds grace,
                                              Clock::time_point now, std::string& error,
                                              const std::map<std::string, std::string>* texts) {
    // The latest game of the match is the record with the highest number.
    std::vector<std::string> names;
    // When texts are given they are the only source, and the store is not asked for names or
    // contents during the restore.
    if (texts) {
        for (const auto& [name, text] : *texts) names.push_back(name);
    } else if (store) {
        names = store->names_of(code);
    }
    int game = 0;
    const std::string prefix = code + "-";
    for (const std::string& name : names) {
        // The shortest name accepted is the prefix, one digit and ".rec", hence the 5. With code
        // "abc" the prefix is "abc-": "abc-7.rec" has 9 characters and passes, "abc-.rec" has 8
        // and is passed over.
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 ||
            name.compare(name.size() - 4, 4, ".rec") != 0)
            continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        // Six digits at most keep std::stoi within the range of int, so a strange file name is
        // skipped and cannot throw.
        if (number.empty() || number.size() > 6 ||
            !std::all_of(number.begin(), number.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            continue;
        game = std::max(game, std::stoi(number));
    }
    // Games are numbered from 1, so 0 means that no record name fitted.
    if (game == 0) {
        error = "对局 " + SeatToken::shortened(code) + " 没有对局记录";
        return nullptr;
    }
    // A text by name: from the claim's texts, or read through the store.
    auto read = [&](const std::string& name, std::string& text, std::string& reason) {
        if (texts) {
            const auto found = texts->find(name);
            if (found == texts->end()) {
                reason = "文件不存在";
                return false;
            }
            text = found->second;
            return true;
        }
        return store && store->read(name, text, reason);
    };
    const std::string record_name = code + "-" + std::to_string(game) + ".rec";
    const std::string path = (std::filesystem::path(data_dir) / record_name).string();
    std::string record_text;
    std::string reason;
    if (!read(record_name, record_text, reason)) {
        error = path + ": " + reason;
        return nullptr;
    }
    std::istringstream in(record_text);
    std::optional<MatchRecord> record = MatchRecord::parse(in, error);
    if (!record) {
        error = path + ": " + error;
        return nullptr;
    }
    // The host is built from the record's own seed and start time, so that the deal is the one the
    // recorded moves were made on. The constructor also puts the opening lines back into both
    // logs.
    std::unique_ptr<MatchHost> host(
        new MatchHost(code, store, data_dir, grace, game, record->seed_words, record->start_time));
    // Later moves are appended to this same file, so they must go on in its version and from the
    // checksum state after its last line.
    host->record_version_ = record->version;
    host->record_chain_ = record->chain;
    std::string seats;
    if (!read(host->seats_name(), seats, reason)) {
        // The reason is compared word for word with the text used in the lambda above. Changing
        // one without the other would report a missing file as an unreadable one.
        error = host->seats_path() + ": " +
                (reason == "文件不存在" ? "缺少座位文件" : "无法读取（" + reason + "）");
        return nullptr;
    }
    // The seats must be read before the moves are replayed. A computer's seat is set up on the
    // opening view, and its memory then follows each replayed step through apply(), as it did in
    // play.
    if (!host->read_seats(seats, error)) {
        error = host->seats_path() + ": " + error;
        return nullptr;
    }
    // The moves go straight to apply() and not through append_move(), which would write them to
    // the record again. The updates are dropped, as nobody is connected yet; what remains is the
    // match, the logs and the computer's memory.
    for (const Move& move : record->moves) host->apply(move);
    for (int seat = 0; seat < 2; ++seat) {
        // Each person gets the full grace time from the restore, however long the server was down.
        // The set time also tells attach() that this is a return and not a first arrival.
        if (host->seats_[seat].taken && !host->is_computer(seat)) host->seats_[seat].away_since = now;
    }
    return host;
}

bool MatchHost::seats_admit(const std::string& code, const std::string& seats,
                            const std::optional<std::string>& token) {
    // Read as a restore reads it; the match itself is not built.
    MatchHost host(code, nullptr, {}, std::chrono::seconds(0), 1, MatchSeed{}, {});
    std::string error;
    if (!host.read_seats(seats, error)) return false;
    // With a token the answer is whether it belongs to a taken seat. Without one, the caller wants
    // to join, which needs the second seat to be free.
    return token ? host.seat_of_token(*token).has_value() : !host.taken(1);
}

// The seats file's text: its format line, then "SEAT HASH" per taken seat; `error` names the
// line that is wrong.
bool MatchHost::read_seats(const std::string& text, std::string& error) {
    std::size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline is read like the others.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        auto fail = [&](const std::string& what) {
            error = "第 " + std::to_string(number) + " 行：" + what;
            return false;
        };
        if (number == 1) {
            if (line == SEATS_FORMAT) {
                seats_version_ = 1;
                continue;
            }
            // Only the start is compared, because a version 2 line carries its checksum as well.
            // The exact comparison follows below, once the checksum has been checked and taken
            // off.
            if (line.substr(0, std::string_view(SEATS_FORMAT_2).size()) != SEATS_FORMAT_2)
                return fail("不是座位文件（第一行应为“" + std::string(SEATS_FORMAT) + "”或“" +
                            SEATS_FORMAT_2 + "”）");
            seats_version_ = 2;
        }
        std::string why;
        std::string_view body = line;
        // Lines must be opened in file order, since each one moves seats_chain_ on. After the last
        // line the chain stands where write_seat() has to continue.
        if (seats_version_ == 2 && !seats_chain_.open(line, body, why)) return fail(why);
        if (number == 1) {
            if (body != SEATS_FORMAT_2) return fail("不是座位文件");
            continue;
        }
        if (body.substr(0, std::string_view(COMPUTER_LINE).size()) == COMPUTER_LINE) {
            if (!read_computer_line(std::string(body.substr(std::string_view(COMPUTER_LINE).size()))))
                return fail("无法识别的电脑座位行");
            continue;
        }
        // A person's line is the seat digit, a space and 64 characters of hash, 66 in all. Any
        // other length is refused.
        if (body.size() != 2 + 64 || (body[0] != '0' && body[0] != '1') || body[1] != ' ')
            return fail("无法识别的行");
        // This catches a hash line that follows the computer's line for the same seat. The
        // opposite order is refused by read_computer_line(), which finds the seat taken.
        if (is_computer(body[0] - '0')) return fail("电脑的座位又有凭据");
        Seat& seat = seats_[body[0] - '0'];
        seat.taken = true;
        seat.token_hash = std::string(body.substr(2));
    }
    if (number == 0) {
        error = "文件是空的";
        return false;
    }
    // The first seat has to be there, while a missing second seat is a match still waiting for its
    // opponent.
    if (!seats_[0].taken) {
        error = "缺少玩家1";
        return false;
    }
    return true;
}

std::string MatchHost::record_name(int game) const {
    return code_ + "-" + std::to_string(game) + ".rec";
}

std::string MatchHost::seats_name() const {
    // The name has no game number: one seats file serves the whole match, while each game has its
    // own record.
    return code_ + ".seats";
}

std::string MatchHost::record_path() const {
    return (std::filesystem::path(data_dir_) / record_name(game_)).string();
}

std::string MatchHost::seats_path() const {
    return (std::filesystem::path(data_dir_) / seats_name()).string();
}

std::optional<int> MatchHost::seat_of_token(const std::string& token) const {
    for (int seat = 0; seat < 2; ++seat) {
        if (seats_[seat].taken && SeatToken::matches(token, seats_[seat].token_hash)) return seat;
    }
    return std::nullopt;
}

// The seats file is appended to: its format line with the first seat, then the second seat.
bool MatchHost::write_seat(int seat, std::string& error) {
    if (!store_) return true;
    const std::string line = is_computer(seat) ? COMPUTER_LINE + std::to_string(seat) + " " +
                                                     difficulty_name(computer_->level) + " " +
                                                     std::to_string(computer_->seed)
                                               : std::to_string(seat) + " " + seats_[seat].token_hash;
    std::string text;
    // The new line is sealed on a copy of the chain, which replaces the real one only after the
    // append succeeded. A failed write can then be tried again from the same state.
    LineChain chain = seats_chain_;
    if (seats_version_ == 1) {
        text = (seat == 0 ? std::string(SEATS_FORMAT) + "\n" : std::string()) + line + "\n";
    } else {
        // The first seat starts the file, so the chain starts afresh and seals the format line
        // before the seat's line. The first seat must therefore be written before the second,
        // which continues from there.
        if (seat == 0) {
            chain = LineChain();
            text = chain.seal(SEATS_FORMAT_2);
        }
        text += chain.seal(line);
    }
    if (store_->append(seats_name(), text)) {
        seats_chain_ = chain;
        return true;
    }
    error = "无法写入座位文件 " + seats_path();
    return false;
}

bool MatchHost::take_seat(int seat, const std::string& token, std::string& error) {
    Seat& own = seats_.at(seat);
    // The old seat is kept so that a failed write leaves the seat as free as it was, and the same
    // player can try again.
    const Seat before = own;
    own.taken = true;
    own.token_hash = SeatToken::hash(token);
    if (write_seat(seat, error)) return true;
    own = before;
    return false;
}

void MatchHost::place_computer(int seat, Difficulty level, std::uint64_t seed) {
    Computer computer;
    computer.seat = seat;
    computer.level = level;
    computer.seed = seed;
    computer.player = ComputerPlayer::create(level, seed);
    // The memory starts from the view as it stands now, and apply() adds the later ones. In a
    // restore this is the opening view, because no move has been replayed yet.
    computer.memory.observe(match_.view(seat, false));
    computer_ = std::move(computer);
    seats_.at(seat).taken = true;
    seats_[seat].token_hash.clear();
}

bool MatchHost::read_computer_line(const std::string& rest) {
    std::istringstream fields(rest);
    std::string seat_text, level_text, seed_text, extra;
    // Exactly three fields are accepted; a fourth makes the line invalid.
    if (!(fields >> seat_text >> level_text >> seed_text) || (fields >> extra)) return false;
    if (seat_text != "0" && seat_text != "1") return false;
    const std::optional<Difficulty> level = parse_difficulty(level_text);
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), seed);
    // The number must use up the whole field: "12x" stops at the "x" and is refused, and a value
    // too large for 64 bits comes back as an error.
    if (!level || ec != std::errc() || end != seed_text.data() + seed_text.size()) return false;
    const int seat = seat_text[0] - '0';
    // A match has at most one computer, and it cannot take a seat that an earlier line gave to a
    // person.
    if (computer_ || seats_[seat].taken) return false;
    place_computer(seat, *level, seed);
    return true;
}

bool MatchHost::seat_computer(int seat, Difficulty level, std::uint64_t seed, std::string& error) {
    // Both the computer and the seat are saved, since place_computer() changes both and a failed
    // write has to undo both.
    const std::optional<Computer> before = computer_;
    const Seat seat_before = seats_.at(seat);
    place_computer(seat, level, seed);
    if (write_seat(seat, error)) return true;
    computer_ = before;
    seats_[seat] = seat_before;
    return false;
}

std::optional<int> MatchHost::computer_seat() const {
    if (!computer_) return std::nullopt;
    return computer_->seat;
}

std::optional<Difficulty> MatchHost::computer_level() const {
    if (!computer_) return std::nullopt;
    return computer_->level;
}

std::optional<ComputerRequest> MatchHost::computer_request(std::uint64_t id, Clock::time_point now,
                                                           Clock::duration pause) {
    // A request goes out only when none is open, the game is running, it is the computer's turn
    // and no draw is still to land. An asked value of 0 means no open request, so callers must use
    // ids other than 0.
    if (!computer_ || computer_->asked != 0 || !started() || match_.decided() ||
        match_.current_seat() != computer_->seat || !match_.pending_draws().empty())
        return std::nullopt;
    computer_->asked = id;
    // The pause is a shortest time, counted from the request. Asked at second 10 with a pause of
    // 2, an answer that arrives at 10.5 is still held until 12.
    computer_->due = now + pause;
    computer_->answer.reset();
    ComputerRequest request;
    request.id = id;
    request.code = code_;
    request.player = computer_->player;
    request.view = match_.view(computer_->seat);
    request.legal = match_.legal_moves(computer_->seat);
    request.memory = computer_->memory;
    request.asked = now;
    request.due = computer_->due;
    return request;
}

bool MatchHost::computer_answered(std::uint64_t id, const Move& move) {
    // An answer counts only for the open request and only once. Without the test for 0, an answer
    // with id 0 would match a computer that was never asked. A late answer to a closed request is
    // dropped.
    if (!computer_ || computer_->asked != id || id == 0 || computer_->answer) return false;
    computer_->answer = move;
    return true;
}

std::vector<Outgoing> MatchHost::computer_step(Clock::time_point now, std::string& problem) {
    if (!computer_ || !computer_->answer || now < computer_->due) return {};
    Move move = *computer_->answer;
    move.seat = computer_->seat;
    // The request is closed before the move is tried, so each early return below leaves the
    // computer free to be asked again.
    computer_->answer.reset();
    computer_->asked = 0;
    // The match may have moved on while the answer waited, for example by a forfeit in tick().
    if (match_.decided() || match_.current_seat() != computer_->seat) return {};
    std::string reason = move.type == Move::Type::Forfeit ? "认输只能由服务器判定" : match_.refusal(move);
    if (!reason.empty()) {
        // The player chooses among the legal moves it was given, so this is a fault of ours: the
        // first legal move keeps the match going rather than leave the person waiting.
        problem = "电脑的操作 " + move.to_string() + " 被拒绝：" + reason;
        const std::vector<Move> legal = match_.legal_moves(computer_->seat);
        if (legal.empty()) return {};
        move = legal.front();
    }
    if (!append_move(move)) {
        // Asked again at the lobby's next look, as a person would try again.
        problem = "电脑的操作无法写入对局记录";
        return {};
    }
    return send_updates(apply(move), computer_->seat, std::nullopt);
}

int MatchHost::grace_left_s(int seat, Clock::time_point now) const {
    const Seat& own = seats_.at(seat);
    // A seat that is not away has no countdown, and once the match is decided there is nothing
    // left to forfeit.
    if (!own.away_since || match_.decided()) return 0;
    // Whole seconds, rounded up: a countdown shows 1 until the very end.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*own.away_since + grace_ - now).count();
    // Adding 999 before dividing rounds up: 1 ms left gives 1, 1001 ms gives 2, and exactly 0
    // gives 0. Time already past turns negative and is held at 0.
    return static_cast<int>(std::max<std::int64_t>(0, (left + 999) / 1000));
}

// What `seat` is told of its opponent.
OpponentMessage MatchHost::opponent_message(int seat, Clock::time_point now) const {
    const int other = 1 - seat;
    const Seat& them = seats_[other];
    OpponentMessage message;
    if (is_computer(other)) {
        // The computer is always at the table, and always ready for another match.
        message.state = OpponentState::Present;
        message.again = match_.decided();
        return message;
    }
    if (!them.taken) {
        message.state = OpponentState::Absent;
    } else if (them.connection) {
        message.state = OpponentState::Present;
    } else {
        message.state = OpponentState::Away;
        message.grace_left_s = grace_left_s(other, now);
    }
    message.again = them.wants_again;
    return message;
}

SnapshotMessage MatchHost::snapshot(int seat, Clock::time_point now) const {
    SnapshotMessage message;
    message.view = match_.view(seat, false);
    // The lines come from the host's own log for this seat, which holds only what the seat was
    // allowed to see.
    message.view.log = seats_[seat].log;
    // Nobody can move before the second player joins: no move is offered until then.
    if (started()) message.legal = match_.legal_moves(seat);
    message.log.assign(seats_[seat].log.begin(), seats_[seat].log.end());
    const std::deque<bool>& printed = seats_[seat].printed;
    // The flags are sent as positions in the log: false, true, true becomes 1, 2.
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (printed[i]) message.printed.push_back(static_cast<int>(i));
    }
    const OpponentMessage opponent = opponent_message(seat, now);
    message.opponent = opponent.state;
    message.grace_left_s = opponent.grace_left_s;
    return message;
}

std::vector<Outgoing> MatchHost::attach(int seat, ConnectionId connection, const std::string& token,
                                        Clock::time_point now) {
    Seat& own = seats_.at(seat);
    // A seat has neither a connection nor an away time only before its first arrival. This test
    // and the next read the old state, so both must come before the two lines that change it.
    const bool first_time = !own.connection && !own.away_since;
    // The connection that holds the seat asked for it again: it hears its state again, and the
    // other seat, for whom nothing changed, hears nothing.
    const bool again = own.connection == connection;
    own.connection = connection;
    own.away_since.reset();
    std::vector<Outgoing> out;
    out.push_back(to(connection, WelcomeMessage{seat, code_, token, static_cast<int>(grace_.count())}));
    out.push_back(to(connection, snapshot(seat, now)));
    const Seat& other = seats_[1 - seat];
    if (other.connection && !again) {
        // The match starts when the second seat is first taken: the other seat gets its full state.
        if (first_time && seat == 1) {
            out.push_back(to(*other.connection, snapshot(1 - seat, now)));
        } else {
            out.push_back(to(*other.connection, opponent_message(1 - seat, now)));
        }
    }
    return out;
}

std::vector<Outgoing> MatchHost::detach(int seat, Clock::time_point now) {
    Seat& own = seats_.at(seat);
    own.connection.reset();
    // The grace time starts anew with each disconnection. The connection is cleared first, so the
    // message built below shows this seat as away.
    own.away_since = now;
    std::vector<Outgoing> out;
    if (const auto other = seats_[1 - seat].connection)
        out.push_back(to(*other, opponent_message(1 - seat, now)));
    return out;
}

void MatchHost::keep_log(int seat, const std::vector<MatchEvent>& events) {
    std::deque<std::string>& log = seats_[seat].log;
    std::deque<bool>& printed = seats_[seat].printed;
    for (const MatchEvent& event : events) {
        if (event.type != MatchEvent::Type::LogLine && event.type != MatchEvent::Type::ConsoleLine) continue;
        log.push_back(event.text);
        printed.push_back(event.type == MatchEvent::Type::ConsoleLine);
        // The oldest lines go first once the limit is passed. Both queues are pushed and popped
        // together, so that an index means the same line in each.
        while (log.size() > static_cast<std::size_t>(Match::MAX_LOG_LINES)) {
            log.pop_front();
            printed.pop_front();
        }
    }
}

MatchHost::Applied MatchHost::apply(const Move& move) {
    std::array<SeatView, 2> before_views;
    std::array<std::vector<Move>, 2> before_legal;
    for (int seat = 0; seat < 2; ++seat) {
        // The views and legal moves are taken before the move, to be compared with the last step
        // at the end. The callers have already checked the move and, outside a replay, appended it
        // to the record.
        before_views[seat] = match_.view(seat, false);
        before_legal[seat] = match_.legal_moves(seat);
    }
    const std::size_t played_before = match_.played_pile().size();
    match_.apply(move);
    // A play the rules turned down leaves the card where it was and only logs why: the other
    // seat must not learn of it, since the line names a card in the hand.
    const bool turned_down = move.type == Move::Type::Play && match_.played_pile().size() == played_before;

    Applied applied;
    auto add_step = [&](const std::vector<MatchEvent>& events) {
        for (int seat = 0; seat < 2; ++seat) {
            // Each seat gets its own selection of the events, and the same selection goes into its
            // log, so a later snapshot shows no more than the updates did.
            std::vector<MatchEvent> visible = turned_down && seat != move.seat
                                                  ? std::vector<MatchEvent>{}
                                                  : Protocol::visible_to(events, seat);
            keep_log(seat, visible);
            if (!visible.empty()) applied.tell[seat] = true;
            applied.steps[seat].push_back(
                UpdateStep{std::move(visible), match_.view(seat, false), match_.legal_moves(seat)});
        }
    };
    // The move itself makes the first step and each draw that lands makes one more: a move with
    // two draws gives three steps. Each step has the view at that point, so the player's screen
    // can follow the draws one by one. There is at least one step, which the back() below relies
    // on.
    add_step(match_.take_events());
    while (match_.land_next_draw()) add_step(match_.take_events());
    // The computer's memory is shown every view its seat's player would be shown.
    if (computer_) {
        for (const UpdateStep& step : applied.steps[computer_->seat]) computer_->memory.observe(step.view);
    }
    // A seat whose view changed hears of it even when no event names it.
    for (int seat = 0; seat < 2; ++seat) {
        const UpdateStep& last = applied.steps[seat].back();
        if (!same_view(last.view, before_views[seat]) || last.legal != before_legal[seat])
            applied.tell[seat] = true;
    }
    return applied;
}

std::vector<Outgoing> MatchHost::send_updates(Applied applied, int mover,
                                              const std::optional<std::int64_t>& id) {
    std::vector<Outgoing> out;
    for (int seat = 0; seat < 2; ++seat) {
        if (!seats_[seat].connection) continue;
        UpdateMessage update;
        // Only the mover's update has the request id, which ties it to the request that caused it.
        if (seat == mover) update.id = id;
        // The mover always hears back about its move, even one that changed nothing it sees.
        if (!applied.tell[seat] && seat != mover) continue;
        update.steps = std::move(applied.steps[seat]);
        out.push_back(to(*seats_[seat].connection, ServerMessage{std::move(update)}));
    }
    return out;
}

std::vector<Outgoing> MatchHost::move(int seat, const MoveRequest& request, Clock::time_point) {
    // The seat must hold a connection when this is called, as the answer goes there.
    const ConnectionId connection = *seats_.at(seat).connection;
    Move move = request.move;
    // The seat comes from the connection and replaces whatever the request says, so a player can
    // move only for their own seat.
    move.seat = seat;
    std::string reason;
    if (move.type == Move::Type::Forfeit) {
        reason = "认输只能由服务器判定";
    } else if (!started()) {
        reason = "对手尚未加入";
    } else if (match_.decided()) {
        reason = "对局已经结束";
    } else if (match_.current_seat() != seat) {
        reason = "不是你的回合";
    } else {
        reason = match_.refusal(move);
    }
    if (!reason.empty()) return {to(connection, RefusedMessage{request.id, reason})};
    // The move is written before it is applied. If writing fails, the match has not changed and
    // the player can send the move again.
    if (!append_move(move)) {
        return {to(connection, ErrorMessage{Protocol::STORAGE, "服务器无法保存这一步，请稍后再试"})};
    }
    return send_updates(apply(move), seat, request.id);
}

std::vector<Outgoing> MatchHost::again(int seat, const MatchSeed& seed, const std::string& start_time,
                                       Clock::time_point now) {
    const ConnectionId connection = *seats_.at(seat).connection;
    // Asking again has a meaning only after the end, since a new game replaces the match and
    // clears both logs.
    if (!match_.decided()) return {to(connection, RefusedMessage{std::nullopt, "对局尚未结束"})};
    seats_[seat].wants_again = true;
    // The computer agrees at once, so a person playing against it starts the next game alone.
    if (is_computer(1 - seat)) seats_[1 - seat].wants_again = true;
    std::vector<Outgoing> out;
    const Seat& other = seats_[1 - seat];
    // The new game waits for both wishes. Until then the other seat only hears that this one wants
    // to go on.
    if (!other.wants_again) {
        if (other.connection) out.push_back(to(*other.connection, opponent_message(1 - seat, now)));
        return out;
    }
    const int next_game = game_ + 1;
    LineChain chain;
    // The new record is started before any of the match's state changes. If that fails, the
    // finished game stays as it is and this seat's wish is taken back, so that asking again tries
    // once more.
    if (store_ && !store_->append(record_name(next_game), MatchRecord::header(seed, start_time, chain))) {
        seats_[seat].wants_again = false;
        return {to(connection, ErrorMessage{Protocol::STORAGE, "服务器无法开始新的对局，请稍后再试"})};
    }
    game_ = next_game;
    // A new record is written in version 3 even when the last game's record was older, and its
    // moves continue the chain begun by the new header.
    record_version_ = 3;
    record_chain_ = chain;
    match_ = Match(seed, start_time);
    const std::vector<MatchEvent> opening = match_.take_events();
    for (int s = 0; s < 2; ++s) {
        seats_[s].wants_again = false;
        seats_[s].log.clear();
        seats_[s].printed.clear();
        keep_log(s, opening);
        if (seats_[s].connection) out.push_back(to(*seats_[s].connection, snapshot(s, now)));
    }
    if (computer_) {
        // A new match: the computer remembers nothing of the last one, and no answer is pending.
        computer_->memory = SeatMemory{};
        computer_->memory.observe(match_.view(computer_->seat, false));
        computer_->asked = 0;
        computer_->answer.reset();
    }
    return out;
}

std::vector<Outgoing> MatchHost::tick(Clock::time_point now) {
    if (!started() || match_.decided()) return {};
    for (int seat = 0; seat < 2; ++seat) {
        const Seat& own = seats_[seat];
        // Only a person who has been away for the whole grace time forfeits. If both are overdue,
        // the first seat does, because the loop returns after one forfeit.
        if (is_computer(seat) || own.connection || !own.away_since || now - *own.away_since < grace_)
            continue;
        const Move forfeit = Move::forfeit(seat);
        // Should the record refuse the line, the forfeit waits for the next tick.
        if (!append_move(forfeit)) return {};
        // The mover -1 fits no seat, so no update has a request id and a seat hears of the forfeit
        // only if it saw a change.
        return send_updates(apply(forfeit), -1, std::nullopt);
    }
    return {};
}

bool MatchHost::append_move(const Move& move) {
    if (!store_) return true;
    // An older record goes on with plain lines, so that one file never mixes two formats.
    if (record_version_ < 3) return store_->append(record_name(game_), MatchRecord::line(move));
    // As in write_seat(), the chain moves on only when the line was stored. Otherwise the next
    // line's checksum would follow from a line the file does not have.
    LineChain chain = record_chain_;
    if (!store_->append(record_name(game_), MatchRecord::line(move, chain))) return false;
    record_chain_ = chain;
    return true;
}

bool MatchHost::expired(Clock::time_point now) const {
    auto gone = [&](const Seat& seat) {
        // The computer holds no match: it is gone as soon as the person is.
        if (computer_ && &seat == &seats_[computer_->seat]) return true;
        return !seat.connection && (!seat.taken || (seat.away_since && now - *seat.away_since >= grace_));
    };
    // Before the start an untaken seat counts as gone, so the first seat must also have been
    // taken. Otherwise a host just created would expire before its first player sat down.
    if (!started()) return gone(seats_[0]) && seats_[0].taken;
    // A running game does not expire, even with both players away. tick() has to end it by a
    // forfeit first.
    return match_.decided() && gone(seats_[0]) && gone(seats_[1]);
}

void MatchHost::remove_files() const {
    if (!store_) return;
    store_->remove(record_name(game_));
    store_->remove(seats_name());
}

bool MatchHost::files_settled() const {
    // These are the two files that remove_files() deletes: the current game's record and the seats
    // file. Without a store there is nothing to wait for.
    return !store_ || (store_->settled(record_name(game_)) && store_->settled(seats_name()));
}
