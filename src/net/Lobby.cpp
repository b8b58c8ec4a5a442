#include "net/Lobby.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "net/Entropy.h"
#include "net/MatchHost.h"
#include "net/Protocol.h"
#include "net/SeatToken.h"
#include "net/StorageNotice.h"
#include "net/TokenBucket.h"

namespace {
using Clock = std::chrono::steady_clock;

Outgoing error_to(ConnectionId connection, const char* code, const std::string& message, bool close = false) {
    return Outgoing{connection, Protocol::encode(ErrorMessage{code, message}), close,
                    close ? message : std::string()};
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

void append(std::vector<Outgoing>& out, std::vector<Outgoing> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A code as a person may type it: lower case is taken as upper case.
std::string normalized_code(std::string code) {
    for (char& ch : code) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return code;
}

// The batch of a lobby that keeps nothing: nothing to make durable.
class NothingToCommit : public MatchStore::Batch {
  public:
    bool commit(std::string*) const override { return true; }
    bool has_writes() const override { return false; }
};
}  // namespace

// The lobby's state: the matches by code, which seat each connection plays, the record store,
// and the messages held until a sync covers what they announce.
class LobbyState {
  public:
    struct Seating {
        std::string code;
        int seat = 0;
    };
    struct Held {
        std::uint64_t batch = 0;
        Outgoing message;
        // The message went to the transport with its batch (take_held): only its place is kept.
        bool taken = false;
    };

    explicit LobbyState(LobbyOptions options) : options(std::move(options)), entropy(this->options.entropy) {
        if (this->options.store) {
            store = this->options.store;
        } else if (!this->options.data_dir.empty()) {
            store = std::make_shared<RecordStore>(this->options.data_dir, this->options.sync);
        }
    }

    LobbyOptions options;
    Entropy entropy;
    std::shared_ptr<MatchStore> store;
    std::map<std::string, std::unique_ptr<MatchHost>> matches;
    // Finished matches that both players left, by code, with the time until which a player may
    // still resume one: it is rebuilt from its files then. Memory holds only the live matches.
    std::unordered_map<std::string, Clock::time_point> archived;
    // The same, in the order they were archived and so by when they expire: a tick forgets the
    // expired ones from the front, instead of looking at every archived match (tens of thousands
    // under load, which held up every move for milliseconds at each tick). An entry whose match
    // was resumed (and perhaps archived again, with a later time) is skipped.
    std::deque<std::pair<std::string, Clock::time_point>> archive_order;
    std::unordered_map<ConnectionId, Seating> seated;
    std::vector<std::string> log;
    // Messages waiting for their batch's sync, oldest first, and how many each connection has.
    std::deque<Held> held;
    std::unordered_map<ConnectionId, std::size_t> held_for;
    // Decisions asked of computer seats and not yet taken by the transport; the next one's number.
    std::vector<ComputerRequest> requests;
    std::uint64_t next_request = 1;
    // The batch that the writes and held messages of now belong to.
    std::uint64_t open_batch = 1;
    // Each connection's client address, and each address's allowance of failed joins and
    // resumes (an address whose allowance is whole again is forgotten).
    std::unordered_map<ConnectionId, std::string> addresses;
    std::unordered_map<std::string, TokenBucket> failures;

    // Batches up to this one are on the disk.
    std::uint64_t durable_through = 0;

    // What the log says of a disk that refuses writes: once, then counts, then its end.
    StorageNotice journal_notice{"journal writes",
                                 "moves and new matches are refused with 'storage' until they succeed"};
    StorageNotice files_notice{"match file writes",
                               "the journal keeps those changes, tried again until they succeed"};
    std::uint64_t refusals_seen = 0;
    std::uint64_t writes_seen = 0;

    // Hands the store's refusals and successes since the last call to the notices, and their
    // lines that are due to the log.
    void note_storage(Clock::time_point now) {
        if (!store) return;
        if (store->refusals() != refusals_seen) {
            journal_notice.refused(store->refusals() - refusals_seen, store->refusal_reason(), now);
            refusals_seen = store->refusals();
        }
        if (store->writes() != writes_seen) {
            journal_notice.succeeded(now);
            writes_seen = store->writes();
        }
        for (std::string& line : journal_notice.lines(now)) log.push_back(std::move(line));
        for (std::string& line : files_notice.lines(now)) log.push_back(std::move(line));
    }
    // True when the store refused a write since it counted `before`: the notice tells of it.
    bool refused_since(std::uint64_t before) const { return store && store->refusals() != before; }
    std::uint64_t refusals() const { return store ? store->refusals() : 0; }

    std::uint64_t writes() const { return store ? store->writes() : 0; }
    bool unsynced() const { return store && (store->dirty() || durable_through + 1 < open_batch); }

    // What may go out now of `out`, answers to a call that began at `writes_before`: everything
    // is held when the call wrote a record, and so is a message for a connection that already
    // waits for one (a connection hears its messages in order).
    std::vector<Outgoing> pass(std::vector<Outgoing> out, std::uint64_t writes_before,
                               bool shows_match = false) {
        // A snapshot shows every move so far: it waits while any of them is not yet durable.
        const bool wrote = writes() != writes_before || (shows_match && unsynced());
        if (!wrote && held.empty()) return out;
        std::vector<Outgoing> now;
        for (Outgoing& message : out) {
            if (wrote || held_for.count(message.to)) {
                ++held_for[message.to];
                held.push_back(Held{open_batch, std::move(message)});
            } else {
                now.push_back(std::move(message));
            }
        }
        return now;
    }

    std::vector<Outgoing> release(std::uint64_t batch) {
        std::vector<Outgoing> out;
        while (!held.empty() && held.front().batch <= batch) {
            const auto count = held_for.find(held.front().message.to);
            if (count != held_for.end() && --count->second == 0) held_for.erase(count);
            if (!held.front().taken) out.push_back(std::move(held.front().message));
            held.pop_front();
        }
        return out;
    }

    // Whether the address of `from` has failed joins or resumes left to make.
    bool may_try_seat(ConnectionId from, Clock::time_point now) {
        const auto address = addresses.find(from);
        if (address == addresses.end()) return true;
        const auto allowance = failures.find(address->second);
        return allowance == failures.end() || allowance->second.has_token(now);
    }

    void count_failure(ConnectionId from, Clock::time_point now) {
        const auto address = addresses.find(from);
        if (address == addresses.end()) return;
        auto allowance = failures
                             .try_emplace(address->second, options.failed_seat_requests_per_second,
                                          options.failed_seat_request_burst, now)
                             .first;
        allowance->second.take(now);
    }

    // Whether the store holds `name` (or cannot say that it does not).
    bool in_store(const std::string& name) {
        std::string text;
        std::string reason;
        return store->read(name, text, reason) || reason != "文件不存在";
    }

    std::string fresh_code() {
        while (true) {
            std::string code = entropy.code();
            if (matches.count(code)) continue;
            // A code whose files are in the store is taken, even by a match that could not be
            // restored (its files may come back at a later start). A shared store is not asked
            // on this thread: a code drawn twice among 2^40 is fenced by its commit.
            if (store && !store->shared() && (in_store(code + ".seats") || in_store(code + "-1.rec")))
                continue;
            return code;
        }
    }

    // Seats `from` in `seat` of `host`; a connection that held the seat before is told and closed.
    std::vector<Outgoing> seat(ConnectionId from, MatchHost& host, int seat, const std::string& token,
                               Clock::time_point now) {
        std::vector<Outgoing> out;
        if (const auto previous = host.connection(seat); previous && *previous != from) {
            seated.erase(*previous);
            out.push_back(error_to(*previous, Protocol::BAD_TOKEN, "这个座位已在另一处连接", true));
        }
        seated[from] = Seating{host.code(), seat};
        append(out, host.attach(seat, from, token, now));
        return out;
    }

    std::size_t computer_matches() const {
        return static_cast<std::size_t>(std::count_if(matches.begin(), matches.end(), [](const auto& entry) {
            return entry.second->computer_seat().has_value();
        }));
    }

    // Asks the computer of `host` for its move, if it is to move and not yet asked.
    void think(MatchHost& host, Clock::time_point now) {
        if (std::optional<ComputerRequest> request =
                host.computer_request(next_request, now, options.computer_pause)) {
            ++next_request;
            requests.push_back(std::move(*request));
        }
    }

    std::vector<Outgoing> create(ConnectionId from, const CreateRequest& request, Clock::time_point now) {
        if (matches.size() >= options.max_matches)
            return {error_to(from, Protocol::SERVER_FULL, "服务器对局已满，请稍后再试")};
        if (request.computer && computer_matches() >= options.max_computer_matches)
            return {error_to(from, Protocol::COMPUTER_FULL, "和电脑对战的对局已满，请稍后再试或和朋友对战")};
        const std::string code = fresh_code();
        const std::uint64_t refusals_before = refusals();
        std::string error;
        std::unique_ptr<MatchHost> host = MatchHost::create(code, entropy.seed(), utc_now(), store.get(),
                                                            options.data_dir, options.grace, error);
        const std::string token = entropy.token();
        // The person who created sits first unless the computer moves first; seat 0 is written
        // first, as the seats file begins with it.
        const int own_seat = request.computer && request.computer->computer_first ? 1 : 0;
        bool placed_ok = host != nullptr;
        for (int seat = 0; seat < 2 && placed_ok; ++seat) {
            if (seat == own_seat) {
                placed_ok = host->take_seat(seat, token, error);
            } else if (request.computer) {
                placed_ok = host->seat_computer(seat, request.computer->level, computer_seed(), error);
            }
        }
        if (!placed_ok) {
            if (!refused_since(refusals_before)) log.push_back("对局创建失败：" + error);
            if (host) host->remove_files();
            return {error_to(from, Protocol::STORAGE, "服务器无法保存对局，请稍后再试")};
        }
        MatchHost& placed = *(matches[code] = std::move(host));
        if (request.computer) {
            log.push_back("对局 " + SeatToken::shortened(code) + " 创建，对手电脑（" +
                          difficulty_name(request.computer->level) + "，" +
                          (request.computer->computer_first ? "电脑先手" : "玩家先手") + "）");
        } else {
            log.push_back("对局 " + SeatToken::shortened(code) + " 创建");
        }
        std::vector<Outgoing> out = seat(from, placed, own_seat, token, now);
        think(placed, now);
        return out;
    }

    std::uint64_t computer_seed() {
        unsigned char bytes[8];
        entropy.fill(bytes, sizeof bytes);
        std::uint64_t seed = 0;
        for (unsigned char byte : bytes) seed = (seed << 8) | byte;
        return seed;
    }

    // The computer of `host` moves, if its answer is in and its pause over; then it is asked
    // again should the move leave it to move.
    std::vector<Outgoing> computer_step(MatchHost& host, Clock::time_point now) {
        const bool was_decided = host.match().decided();
        std::string problem;
        std::vector<Outgoing> out = host.computer_step(now, problem);
        if (!problem.empty()) log.push_back("对局 " + SeatToken::shortened(host.code()) + " " + problem);
        if (!was_decided && host.match().decided())
            log.push_back("对局 " + SeatToken::shortened(host.code()) + " 结束");
        think(host, now);
        return out;
    }

    // `wrong` is set when the code named no match open to a join (a guess, or a typing error).
    std::vector<Outgoing> join(ConnectionId from, const JoinRequest& request, Clock::time_point now,
                               bool& wrong) {
        auto found = matches.find(normalized_code(request.code));
        wrong = found == matches.end() || found->second->taken(1);
        if (found == matches.end()) return {error_to(from, Protocol::UNKNOWN_CODE, "没有这个对局码")};
        MatchHost& host = *found->second;
        if (host.taken(1)) return {error_to(from, Protocol::MATCH_FULL, "这个对局已有两位玩家")};
        const std::string token = entropy.token();
        const std::uint64_t refusals_before = refusals();
        std::string error;
        if (!host.take_seat(1, token, error)) {
            if (!refused_since(refusals_before))
                log.push_back("对局 " + SeatToken::shortened(host.code()) + " 加入失败：" + error);
            return {error_to(from, Protocol::STORAGE, "服务器无法保存对局，请稍后再试")};
        }
        log.push_back("对局 " + SeatToken::shortened(host.code()) + " 玩家2加入，开始");
        return seat(from, host, 1, token, now);
    }

    // Brings an archived match back from its files, while a player may still resume it.
    std::map<std::string, std::unique_ptr<MatchHost>>::iterator unarchive(const std::string& code,
                                                                          Clock::time_point now) {
        const auto entry = archived.find(code);
        if (entry == archived.end() || now >= entry->second) return matches.end();
        std::string error;
        std::unique_ptr<MatchHost> host =
            MatchHost::restore(code, store.get(), options.data_dir, options.grace, now, error);
        if (!host) {
            log.push_back("对局 " + SeatToken::shortened(code) + " 无法从记录恢复：" + error);
            return matches.end();
        }
        archived.erase(entry);
        return matches.emplace(code, std::move(host)).first;
    }

    // `wrong` is set when the code or the token was not good.
    std::vector<Outgoing> resume(ConnectionId from, const ResumeRequest& request, Clock::time_point now,
                                 bool& wrong) {
        wrong = true;
        auto found = matches.find(normalized_code(request.code));
        if (found == matches.end()) found = unarchive(normalized_code(request.code), now);
        if (found == matches.end())
            return {error_to(from, Protocol::UNKNOWN_CODE, "没有这个对局码，或对局已结束")};
        MatchHost& host = *found->second;
        const std::optional<int> seat_index = host.seat_of_token(request.token);
        if (!seat_index) return {error_to(from, Protocol::BAD_TOKEN, "重连凭据不对")};
        wrong = false;
        log.push_back("对局 " + SeatToken::shortened(host.code()) + " 玩家" +
                      std::to_string(*seat_index + 1) + "重连");
        return seat(from, host, *seat_index, request.token, now);
    }

    std::vector<Outgoing> handle(ConnectionId from, const ClientMessage& message, Clock::time_point now) {
        const auto seating = seated.find(from);
        if (std::holds_alternative<EmptyRequest>(message)) return {Outgoing{from, {}, false, {}}};
        const bool wants_seat = std::holds_alternative<CreateRequest>(message) ||
                                std::holds_alternative<JoinRequest>(message) ||
                                std::holds_alternative<ResumeRequest>(message);
        if (wants_seat) {
            if (seating != seated.end()) {
                // The same seat asked again (a client unsure whether it got through): its state again.
                if (const auto* resume_request = std::get_if<ResumeRequest>(&message)) {
                    MatchHost& host = *matches.at(seating->second.code);
                    if (normalized_code(resume_request->code) == host.code() &&
                        host.seat_of_token(resume_request->token) == seating->second.seat)
                        return host.attach(seating->second.seat, from, resume_request->token, now);
                }
                return {error_to(from, Protocol::ALREADY_SEATED, "这个连接已在对局中")};
            }
            if (const auto* create_request = std::get_if<CreateRequest>(&message))
                return create(from, *create_request, now);
            // Codes and tokens cannot be guessed at speed: once an address has used up its failed
            // joins and resumes, its next ones are not tried at all (right or wrong) for a while.
            // The connection is closed, as after the rate error: a client that reconnects with
            // growing pauses (as after any drop) then tries again once the allowance has grown.
            if (!may_try_seat(from, now))
                return {
                    error_to(from, Protocol::TOO_MANY_FAILURES, "加入或重连失败次数过多，请稍后再试", true)};
            bool wrong = false;
            std::vector<Outgoing> out;
            if (const auto* join_request = std::get_if<JoinRequest>(&message)) {
                out = join(from, *join_request, now, wrong);
            } else {
                out = resume(from, std::get<ResumeRequest>(message), now, wrong);
            }
            if (wrong) count_failure(from, now);
            return out;
        }
        if (seating == seated.end())
            return {error_to(from, Protocol::NOT_SEATED, "请先创建、加入或重连一个对局")};
        MatchHost& host = *matches.at(seating->second.code);
        const int seat_index = seating->second.seat;
        if (const auto* move = std::get_if<MoveRequest>(&message)) {
            const bool was_decided = host.match().decided();
            std::vector<Outgoing> out = host.move(seat_index, *move, now);
            if (!was_decided && host.match().decided())
                log.push_back("对局 " + SeatToken::shortened(host.code()) + " 结束");
            think(host, now);
            return out;
        }
        const int game = host.game();
        std::vector<Outgoing> out = host.again(seat_index, entropy.seed(), utc_now(), now);
        if (host.game() != game) log.push_back("对局 " + SeatToken::shortened(host.code()) + " 再来一局");
        think(host, now);
        return out;
    }
};

Lobby::Lobby(LobbyOptions options) : state_(std::make_unique<LobbyState>(std::move(options))) {}
Lobby::~Lobby() = default;

// The transport limits each connection's message rate before a message gets here.
std::vector<Outgoing> Lobby::receive(ConnectionId from, std::string_view text, Clock::time_point now) {
    const std::uint64_t writes_before = state_->writes();
    std::string error;
    const std::optional<ClientMessage> message = Protocol::decode_client(text, error);
    if (!message) return state_->pass({error_to(from, Protocol::BAD_MESSAGE, error)}, writes_before);
    const bool seats = std::holds_alternative<CreateRequest>(*message) ||
                       std::holds_alternative<JoinRequest>(*message) ||
                       std::holds_alternative<ResumeRequest>(*message);
    std::vector<Outgoing> out;
    try {
        out = state_->pass(state_->handle(from, *message, now), writes_before, seats);
    } catch (const std::exception& problem) {
        // Nothing a client sends should get here; should something, that client hears of it and
        // the other matches go on.
        state_->log.push_back(std::string("内部错误：") + problem.what());
        out = state_->pass({error_to(from, Protocol::INTERNAL, "服务器内部错误")}, writes_before);
    }
    state_->note_storage(now);
    return out;
}

void Lobby::connected(ConnectionId from, std::string address) {
    state_->addresses[from] = std::move(address);
}

std::vector<Outgoing> Lobby::after_held(Outgoing message) {
    const std::uint64_t writes = state_->writes();
    std::vector<Outgoing> out;
    out.push_back(std::move(message));
    return state_->pass(std::move(out), writes);
}

std::vector<Outgoing> Lobby::disconnected(ConnectionId from, Clock::time_point now) {
    state_->addresses.erase(from);
    const auto seating = state_->seated.find(from);
    if (seating == state_->seated.end()) return {};
    const LobbyState::Seating where = seating->second;
    state_->seated.erase(seating);
    MatchHost& host = *state_->matches.at(where.code);
    state_->log.push_back("对局 " + SeatToken::shortened(where.code) + " 玩家" +
                          std::to_string(where.seat + 1) + "断线");
    return state_->pass(host.detach(where.seat, now), state_->writes());
}

std::vector<ComputerRequest> Lobby::take_computer_requests() {
    return std::exchange(state_->requests, {});
}

std::vector<Outgoing> Lobby::computer_moved(const std::string& code, std::uint64_t id, const Move& move,
                                            Clock::time_point now) {
    const std::uint64_t writes_before = state_->writes();
    const auto found = state_->matches.find(code);
    // The match may have been let go, or moved on (a forfeit), while its computer thought.
    if (found == state_->matches.end() || !found->second->computer_answered(id, move)) return {};
    std::vector<Outgoing> out = state_->computer_step(*found->second, now);
    return state_->pass(std::move(out), writes_before);
}

std::size_t Lobby::computer_match_count() const {
    return state_->computer_matches();
}

bool Lobby::sync_pending() const {
    return (state_->store && state_->store->dirty()) ||
           (!state_->held.empty() && state_->held.back().batch == state_->open_batch);
}

std::shared_ptr<const MatchStore::Batch> Lobby::take_sync_batch(std::uint64_t& number) {
    number = state_->open_batch++;
    if (state_->store) return state_->store->take();
    return std::make_shared<NothingToCommit>();
}

std::vector<Outgoing> Lobby::synced(std::uint64_t number, bool durable) {
    if (durable) {
        state_->durable_through = std::max(state_->durable_through, number);
        return state_->release(number);
    }
    state_->log.push_back("对局记录无法同步到磁盘：未告知的 " + std::to_string(state_->held.size()) +
                          " 条消息作废");
    state_->held.clear();
    state_->held_for.clear();
    return {};
}

std::vector<Outgoing> Lobby::take_held(std::uint64_t number) {
    // The batch's messages are the newest held ones: nothing joins a batch once it is taken.
    auto first = state_->held.end();
    while (first != state_->held.begin() && std::prev(first)->batch == number) --first;
    std::vector<Outgoing> out;
    for (auto it = first; it != state_->held.end(); ++it) {
        if (it->taken) continue;
        it->taken = true;
        // The connection stays in the entry: release() counts it off when the batch is synced.
        out.push_back(Outgoing{it->message.to, std::move(it->message.text), it->message.close_after,
                               std::move(it->message.close_reason), it->message.going_away});
    }
    return out;
}

void Lobby::files_written(std::uint64_t number, bool written, Clock::time_point now) {
    if (state_->store) state_->store->completed(number);
    files_retried(written, now);
}

bool Lobby::files_behind() const {
    return state_->store && state_->store->files_behind();
}

std::shared_ptr<const MatchStore::Batch> Lobby::take_files_retry() {
    std::shared_ptr<const MatchStore::Batch> batch = state_->store ? state_->store->take_retry() : nullptr;
    if (!batch) batch = std::make_shared<NothingToCommit>();
    return batch;
}

void Lobby::files_retried(bool written, Clock::time_point now) {
    if (!state_->store) return;
    if (written) {
        state_->files_notice.succeeded(now);
    } else {
        state_->files_notice.refused(1, state_->store->files_error(), now);
    }
}

std::vector<Outgoing> Lobby::tick(Clock::time_point now) {
    const std::uint64_t writes_before = state_->writes();
    std::vector<Outgoing> out;
    // Letting a match go frees all it holds; a tick lets a bounded number go, so that it never
    // holds up the moves of the others for long (the rest go at the next ticks).
    std::size_t let_go = 0;
    std::vector<std::unique_ptr<MatchHost>> gone;
    for (auto it = state_->matches.begin(); it != state_->matches.end();) {
        MatchHost& host = *it->second;
        append(out, state_->computer_step(host, now));
        const bool was_decided = host.match().decided();
        append(out, host.tick(now));
        if (!was_decided && host.match().decided())
            state_->log.push_back("对局 " + SeatToken::shortened(host.code()) + " 断线超时，判负");
        if (let_go >= MATCHES_LET_GO_PER_TICK) {
            ++it;
            continue;
        }
        // A finished match that both players left goes to its files (a resume brings it back),
        // once they hold every write made to them.
        const bool left = state_->store && host.started() && host.match().decided() && !host.connection(0) &&
                          !host.connection(1) && host.files_settled();
        if (left || host.expired(now)) ++let_go;
        if (left && !host.expired(now)) {
            state_->archived[host.code()] = now + state_->options.grace;
            state_->archive_order.emplace_back(host.code(), now + state_->options.grace);
            state_->log.push_back("对局 " + SeatToken::shortened(host.code()) + " 归档");
            gone.push_back(std::move(it->second));
            it = state_->matches.erase(it);
        } else if (host.expired(now)) {
            if (!host.started()) host.remove_files();
            state_->log.push_back("对局 " + SeatToken::shortened(host.code()) +
                                  (host.started() ? " 归档" : " 无人加入，取消"));
            for (int seat = 0; seat < 2; ++seat) {
                if (const auto connection = host.connection(seat)) state_->seated.erase(*connection);
            }
            gone.push_back(std::move(it->second));
            it = state_->matches.erase(it);
        } else {
            ++it;
        }
    }
    if (!gone.empty() && state_->options.dispose) state_->options.dispose(std::move(gone));
    auto& order = state_->archive_order;
    while (!order.empty() && now >= order.front().second) {
        const auto entry = state_->archived.find(order.front().first);
        if (entry != state_->archived.end() && entry->second == order.front().second)
            state_->archived.erase(entry);
        order.pop_front();
    }
    for (auto it = state_->failures.begin(); it != state_->failures.end();) {
        it = it->second.full(now) ? state_->failures.erase(it) : std::next(it);
    }
    state_->note_storage(now);
    return state_->pass(std::move(out), writes_before);
}

std::vector<std::string> Lobby::restore(Clock::time_point now) {
    std::vector<std::string> lines;
    if (!state_->store) return lines;
    for (const std::string& problem : state_->store->recover()) lines.push_back("日志：" + problem);
    // Every match the store holds, or one the journals could not bring up to date, is restored
    // or named: a seats file without a record and a record without its seats file too.
    const std::vector<std::string> listed = state_->store->codes_to_restore();
    std::set<std::string> codes(listed.begin(), listed.end());
    std::map<std::string, std::string> untrusted;
    for (const auto& [name, why] : state_->store->untrusted_files()) {
        const std::string code = RecordStore::code_of_file(name);
        if (code.empty()) continue;
        codes.insert(code);
        if (!untrusted.count(code)) untrusted[code] = state_->store->untrusted(name);
    }
    for (const std::string& code : codes) {
        if (state_->matches.count(code)) continue;
        // A match the journals may not have brought up to date would be served at an older
        // position: it waits for a start that can.
        std::string doubt =
            untrusted.count(code) ? untrusted[code] : state_->store->untrusted(code + ".seats");
        if (!doubt.empty()) {
            lines.push_back("对局 " + SeatToken::shortened(code) + " 无法恢复：" + doubt);
            continue;
        }
        std::string error;
        std::unique_ptr<MatchHost> host = MatchHost::restore(
            code, state_->store.get(), state_->options.data_dir, state_->options.grace, now, error);
        if (!host) {
            lines.push_back("对局 " + SeatToken::shortened(code) + " 无法恢复：" + error);
            continue;
        }
        if (host->match().decided()) continue;
        lines.push_back("对局 " + SeatToken::shortened(code) + " 已恢复（第 " + std::to_string(host->game()) +
                        " 局，" + std::to_string(host->match().turn()) + " 回合）");
        MatchHost& placed = *(state_->matches[code] = std::move(host));
        // A computer whose move it was when the server stopped thinks again.
        state_->think(placed, now);
    }
    return lines;
}

std::vector<Outgoing> Lobby::shutdown() {
    std::vector<Outgoing> out;
    std::vector<ConnectionId> connections;
    for (const auto& [connection, seating] : state_->seated) connections.push_back(connection);
    std::sort(connections.begin(), connections.end());
    for (ConnectionId connection : connections)
        out.push_back(
            error_to(connection, Protocol::SERVER_CLOSING, "服务器正在关闭，稍后可用重连凭据继续", true));
    return out;
}

std::vector<std::string> Lobby::take_log() {
    return std::exchange(state_->log, {});
}

std::size_t Lobby::match_count() const {
    return state_->matches.size();
}

std::size_t Lobby::archived_count() const {
    return state_->archived.size();
}

std::size_t Lobby::seated_connections() const {
    return state_->seated.size();
}

MatchStore* Lobby::store() const {
    return state_->store.get();
}

const MatchHost* Lobby::find(const std::string& code) const {
    const auto found = state_->matches.find(code);
    return found == state_->matches.end() ? nullptr : found->second.get();
}
