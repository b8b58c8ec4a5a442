#include "net/Lobby.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "net/Entropy.h"
#include "net/MatchHost.h"
#include "net/Protocol.h"
#include "net/SeatToken.h"
#include "net/StorageNotice.h"
#include "net/TokenBucket.h"

namespace {
using Clock = std::chrono::steady_clock;

// With `close` set, the text also serves as the closing reason; otherwise the reason stays empty.
Outgoing error_to(ConnectionId connection, const char* code, const std::string& message, bool close = false) {
    return Outgoing{connection, Protocol::encode(ErrorMessage{code, message}), close,
                    close ? message : std::string()};
}

std::string utc_now() {
    // gmtime_r fills the local `utc` instead of a shared buffer; the format needs 19 characters
    // and a terminator, which fit in 32.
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
        // The match its connection was seated in when it was made (empty: none).
        std::string match;
    };
    // What a connection sent while it waits for a claim, handled in order once it is done.
    struct Deferred {
        enum class Kind : unsigned char { Message, Close, Ended };
        Kind kind = Kind::Message;
        std::string text;
        Outgoing close;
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
    // Connections the lobby let go with their match (a lost lease, a fence, a drain) and told to
    // close: what they sent before the close reached them is not answered (a "not seated" to a
    // move already in flight would read as the client's fault, not the server's closing).
    std::unordered_set<ConnectionId> closing;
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

    // --- A shared store: claims under way, connections waiting for them, reserved codes.
    bool shared() const { return store && store->shared(); }
    std::vector<StoreRequest> store_requests;
    std::uint64_t next_store_request = 1;
    // Claims under way by id (code and force), and for each code the connections that wait.
    std::unordered_map<std::uint64_t, std::pair<std::string, bool>> claims;
    std::map<std::string, std::vector<ConnectionId>> claiming;
    // Codes the store said were taken by another server while a claim of them was under way
    // here: that claim's ownership may be gone before the lobby hears of it, so an Owned result
    // is asked again instead of served (a seat served from it would wait for moves the other
    // server takes, and never hear any).
    std::set<std::string> lost_while_claiming;
    // A connection waiting for a claim: the messages it sent meanwhile, its request first.
    std::unordered_map<ConnectionId, std::deque<Deferred>> waiting;
    // Each address may have no more claims under way than failed joins left (each may turn out
    // one), so that a flood of codes on many connections costs the store no more than the
    // allowance lets through: the claims under way by address, the address of each claim's
    // code, and the connections whose request waits until one of its address's claims ends.
    std::unordered_map<std::string, std::size_t> claims_from;
    std::unordered_map<std::string, std::string> claim_address;
    std::unordered_map<std::string, std::deque<ConnectionId>> queued_claims;
    std::unordered_set<ConnectionId> queued_connections;
    // Set by handle() when the request it was given waits for a claim of this code.
    std::string claim_started;
    // While a request is served again after its claim: the code that was claimed (not again).
    std::string claimed_code;
    // The fresh code each connection was told in its upgrade answer, and the codes reserved so.
    std::unordered_map<ConnectionId, std::string> reserved_for;
    std::unordered_set<std::string> reserved;
    // Matches let go past the grace whose last writes (a forfeit, the removal of a match nobody
    // joined) are not committed yet, with those names: each is released once they are, since a
    // release that went first would leave the batch fenced and the writes out of the store.
    // Meanwhile their codes are not claimed.
    std::map<std::string, std::vector<std::string>> release_after;
    // Releases under way (a drain waits for them); whether draining; the lease was lost.
    std::size_t releasing = 0;
    bool draining = false;
    bool lease_lost = false;
    // The incarnation of this server in the store whose matches are held (empty: none seen yet).
    std::string incarnation;

    // True while a shared store's server may serve: its lease valid, under the incarnation its
    // matches were held by (one that ended and began again between two ticks held nothing).
    bool lease_sure(Clock::time_point now) const {
        if (!shared()) return true;
        if (lease_lost || !store->lease_valid(now)) return false;
        return incarnation.empty() || store->owner_name() == incarnation;
    }

    // Whether a join or resume for `code` must claim it first: a shared store, and the match
    // is not held here.
    bool needs_claim(const std::string& code) const {
        return shared() && !matches.count(code) && claimed_code != code && !release_after.count(code) &&
               code.size() == Entropy::CODE_LENGTH && std::all_of(code.begin(), code.end(), [](char ch) {
                   return std::string_view(Entropy::CODE_ALPHABET).find(ch) != std::string_view::npos;
               });
    }

    void ask_claim(const std::string& code, bool force) {
        const std::uint64_t id = next_store_request++;
        claims[id] = {code, force};
        store_requests.push_back(StoreRequest{StoreRequest::Kind::Claim, id, code, force});
    }

    void ask_release(const std::string& code) {
        ++releasing;
        store_requests.push_back(
            StoreRequest{StoreRequest::Kind::Release, next_store_request++, code, false});
    }

    // The messages a match let go sends its connections: "moved" (or `code`), then a close
    // with 1012 (or 1001 when `going_away`). They go at once: what is still held for those
    // connections is dropped, except what a batch under way has taken (sent if committed).
    std::vector<Outgoing> let_go(const std::string& match, const char* code, const std::string& message,
                                 bool going_away, std::vector<std::unique_ptr<MatchHost>>& gone) {
        std::vector<Outgoing> out;
        const auto found = matches.find(match);
        if (found == matches.end()) return out;
        MatchHost& host = *found->second;
        for (int seat = 0; seat < 2; ++seat) {
            const auto connection = host.connection(seat);
            if (!connection) continue;
            seated.erase(*connection);
            closing.insert(*connection);
            drop_held(*connection);
            Outgoing close = error_to(*connection, code, message, true);
            close.close_reason = going_away ? "server closing" : "moved";
            close.going_away = going_away;
            close.close_code = going_away ? 1001 : 1012;
            out.push_back(std::move(close));
        }
        archived.erase(match);
        gone.push_back(std::move(found->second));
        matches.erase(found);
        return out;
    }

    // Drops the held messages to `connection` that no batch has taken yet.
    void drop_held(ConnectionId connection) {
        for (auto it = held.begin(); it != held.end();) {
            if (it->message.to == connection && !it->taken) {
                const auto count = held_for.find(connection);
                if (count != held_for.end() && --count->second == 0) held_for.erase(count);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }

    void dispose(std::vector<std::unique_ptr<MatchHost>>& gone) {
        if (!gone.empty() && options.dispose) options.dispose(std::move(gone));
        gone.clear();
    }

    // Every match let go and every held message dropped (the lease is lost, or a shared store's
    // commit failed): the writes not yet taken are dropped with them, so that none of them is
    // committed after the ones that failed.
    std::vector<Outgoing> let_everything_go(const std::string& message) {
        std::vector<Outgoing> out;
        std::vector<std::unique_ptr<MatchHost>> gone;
        std::vector<std::string> codes;
        for (const auto& [code, host] : matches) codes.push_back(code);
        for (const std::string& code : codes)
            append(out, let_go(code, Protocol::STORAGE, message, false, gone));
        held.clear();
        held_for.clear();
        // Nothing more can be released under this lease: those matches are claimable once it ends.
        release_after.clear();
        if (store && store->dirty()) {
            const std::uint64_t number = open_batch++;
            store->take();
            store->completed(number);
        }
        // Nothing taken so far waits for anything more: a snapshot or an error need not be held.
        durable_through = std::max(durable_through, open_batch - 1);
        dispose(gone);
        return out;
    }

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
    // True while records wait to be taken or a taken batch is not yet reported durable: with batch
    // 3 open and `durable_through` at 1, batch 2 is still on its way (1 + 1 < 3).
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
                const auto seating = seated.find(message.to);
                held.push_back(Held{open_batch, std::move(message), false,
                                    seating == seated.end() ? std::string() : seating->second.code});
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

    // How many claims an address may have under way at `now`.
    std::size_t claims_allowed(const std::string& address, Clock::time_point now) {
        const auto allowance = failures.find(address);
        const double left = allowance == failures.end() ? options.failed_seat_request_burst
                                                        : allowance->second.available(now);
        return left < 1 ? 1 : static_cast<std::size_t>(left);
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
            if (matches.count(code) || reserved.count(code)) continue;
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
            // The old connection leaves `seated` before the new one attaches, so its later
            // disconnected() finds no entry and cannot detach the seat from its new holder.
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
        std::string code;
        if (const auto reservation = reserved_for.find(from); reservation != reserved_for.end()) {
            code = reservation->second;
            reserved.erase(code);
            reserved_for.erase(reservation);
        }
        if (code.empty() || matches.count(code)) code = fresh_code();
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
        if (needs_claim(normalized_code(request.code))) {
            claim_started = normalized_code(request.code);
            return {};
        }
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
        // The deadline is checked here as well, since tick() drops a stale entry only when it next
        // runs. At the deadline itself a resume is already refused.
        if (entry == archived.end() || now >= entry->second) return matches.end();
        std::string error;
        std::unique_ptr<MatchHost> host =
            MatchHost::restore(code, store.get(), options.data_dir, options.grace, now, error);
        if (!host) {
            log.push_back("对局 " + SeatToken::shortened(code) + " 无法从记录恢复：" + error);
            return matches.end();
        }
        // Erased only after the match has been rebuilt, so a failed attempt can be repeated until
        // the deadline.
        archived.erase(entry);
        return matches.emplace(code, std::move(host)).first;
    }

    // `wrong` is set when the code or the token was not good.
    std::vector<Outgoing> resume(ConnectionId from, const ResumeRequest& request, Clock::time_point now,
                                 bool& wrong) {
        wrong = true;
        if (needs_claim(normalized_code(request.code))) {
            wrong = false;
            claim_started = normalized_code(request.code);
            return {};
        }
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

    std::vector<Outgoing> receive(ConnectionId from, std::string_view text, Clock::time_point now);
    std::vector<Outgoing> disconnected(ConnectionId from, Clock::time_point now);
    std::vector<Outgoing> serve_waiting(ConnectionId from, Clock::time_point now);
    bool claiming_any(ConnectionId from) const;
    // Whether a request waiting for the claim of `code` may take it over, by its seats file.
    bool admits_any(const std::string& code, const std::string& seats) const;
    // Whether the request of `from` waits for a claim of its address to end.
    bool waiting_in_queue(ConnectionId from) const;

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
            // Draining, or without a valid lease, a shared store's server seats nobody.
            if (draining)
                return {error_to(from, Protocol::SERVER_CLOSING, "服务器正在关闭，请重新连接", true)};
            // The lease is asked here too, not only at the tick: after a stop, the messages that
            // came meanwhile are served before the next tick, from matches another server may
            // have taken on since.
            if (!lease_sure(now))
                return {error_to(from, Protocol::STORAGE, "服务器暂时无法保存对局，请稍后再试")};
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
            if (wrong && claim_started.empty()) count_failure(from, now);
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
    if (const auto waits = state_->waiting.find(from); waits != state_->waiting.end()) {
        waits->second.push_back(
            LobbyState::Deferred{LobbyState::Deferred::Kind::Message, std::string(text), {}});
        return {};
    }
    return state_->receive(from, text, now);
}

std::vector<Outgoing> LobbyState::receive(ConnectionId from, std::string_view text, Clock::time_point now) {
    if (closing.count(from)) return {};
    const std::uint64_t writes_before = writes();
    std::string error;
    const std::optional<ClientMessage> message = Protocol::decode_client(text, error);
    if (!message) return pass({error_to(from, Protocol::BAD_MESSAGE, error)}, writes_before);
    const bool seats = std::holds_alternative<CreateRequest>(*message) ||
                       std::holds_alternative<JoinRequest>(*message) ||
                       std::holds_alternative<ResumeRequest>(*message);
    std::vector<Outgoing> out;
    claim_started.clear();
    try {
        out = pass(handle(from, *message, now), writes_before, seats);
    } catch (const std::exception& problem) {
        // Nothing a client sends should get here; should something, that client hears of it and
        // the other matches go on.
        log.push_back(std::string("内部错误：") + problem.what());
        out = pass({error_to(from, Protocol::INTERNAL, "服务器内部错误")}, writes_before);
    }
    if (!claim_started.empty()) {
        // The request waits for the claim, and so does whatever the connection sends next.
        const std::string code = std::exchange(claim_started, {});
        waiting[from].push_front(Deferred{Deferred::Kind::Message, std::string(text), {}});
        const auto address = addresses.find(from);
        const auto under_way = claiming.find(code);
        if (under_way != claiming.end()) {
            under_way->second.push_back(from);
        } else if (address != addresses.end() &&
                   claims_from[address->second] >= claims_allowed(address->second, now)) {
            // Served again once a claim of its address ends (and refused then if the
            // allowance ran out meanwhile).
            queued_claims[address->second].push_back(from);
            queued_connections.insert(from);
        } else {
            if (address != addresses.end()) {
                ++claims_from[address->second];
                claim_address[code] = address->second;
            }
            ask_claim(code, false);
            claiming[code].push_back(from);
        }
    }
    note_storage(now);
    return out;
}

void Lobby::connected(ConnectionId from, std::string address, std::string reserved) {
    state_->addresses[from] = std::move(address);
    // A code drawn by the transport that a match (or another connection) holds is not reserved:
    // that create draws another.
    if (!reserved.empty() && !state_->matches.count(reserved) && !state_->reserved.count(reserved)) {
        state_->reserved.insert(reserved);
        state_->reserved_for[from] = std::move(reserved);
    }
}

std::vector<Outgoing> Lobby::after_held(Outgoing message) {
    if (const auto waits = state_->waiting.find(message.to); waits != state_->waiting.end()) {
        waits->second.push_back(
            LobbyState::Deferred{LobbyState::Deferred::Kind::Close, {}, std::move(message)});
        return {};
    }
    const std::uint64_t writes = state_->writes();
    std::vector<Outgoing> out;
    out.push_back(std::move(message));
    return state_->pass(std::move(out), writes);
}

std::vector<Outgoing> Lobby::disconnected(ConnectionId from, Clock::time_point now) {
    if (const auto waits = state_->waiting.find(from); waits != state_->waiting.end()) {
        waits->second.push_back(LobbyState::Deferred{LobbyState::Deferred::Kind::Ended, {}, {}});
        return {};
    }
    return state_->disconnected(from, now);
}

std::vector<Outgoing> LobbyState::disconnected(ConnectionId from, Clock::time_point now) {
    addresses.erase(from);
    closing.erase(from);
    if (const auto reservation = reserved_for.find(from); reservation != reserved_for.end()) {
        reserved.erase(reservation->second);
        reserved_for.erase(reservation);
    }
    const auto seating = seated.find(from);
    if (seating == seated.end()) return {};
    const Seating where = seating->second;
    seated.erase(seating);
    MatchHost& host = *matches.at(where.code);
    log.push_back("对局 " + SeatToken::shortened(where.code) + " 玩家" + std::to_string(where.seat + 1) +
                  "断线");
    return pass(host.detach(where.seat, now), writes());
}

// Serves what `from` sent while it waited, in order, until it waits for a claim again.
std::vector<Outgoing> LobbyState::serve_waiting(ConnectionId from, Clock::time_point now) {
    std::vector<Outgoing> out;
    auto waits = waiting.find(from);
    while (waits != waiting.end() && !waits->second.empty()) {
        Deferred next = std::move(waits->second.front());
        waits->second.pop_front();
        if (waits->second.empty()) waiting.erase(waits);
        switch (next.kind) {
            case Deferred::Kind::Message:
                append(out, receive(from, next.text, now));
                break;
            case Deferred::Kind::Close: {
                const std::uint64_t before = writes();
                std::vector<Outgoing> close;
                close.push_back(std::move(next.close));
                append(out, pass(std::move(close), before));
                break;
            }
            case Deferred::Kind::Ended:
                append(out, disconnected(from, now));
                break;
        }
        // A message served may have started another claim: the rest wait for it.
        waits = waiting.find(from);
        if (waits != waiting.end() && (claiming_any(from) || waiting_in_queue(from))) break;
    }
    return out;
}

bool LobbyState::waiting_in_queue(ConnectionId from) const {
    return queued_connections.count(from) > 0;
}

bool LobbyState::admits_any(const std::string& code, const std::string& seats) const {
    const auto found = claiming.find(code);
    if (found == claiming.end()) return false;
    for (ConnectionId from : found->second) {
        const auto waits = waiting.find(from);
        if (waits == waiting.end() || waits->second.empty()) continue;
        std::string error;
        const std::optional<ClientMessage> message =
            Protocol::decode_client(waits->second.front().text, error);
        if (!message) continue;
        if (const auto* resume = std::get_if<ResumeRequest>(&*message);
            resume && MatchHost::seats_admit(code, seats, resume->token))
            return true;
        if (std::holds_alternative<JoinRequest>(*message) &&
            MatchHost::seats_admit(code, seats, std::nullopt))
            return true;
    }
    return false;
}

bool LobbyState::claiming_any(ConnectionId from) const {
    for (const auto& [code, waiters] : claiming) {
        if (std::find(waiters.begin(), waiters.end(), from) != waiters.end()) return true;
    }
    return false;
}

std::vector<StoreRequest> Lobby::take_store_requests() {
    return std::exchange(state_->store_requests, {});
}

std::vector<Outgoing> Lobby::claimed(std::uint64_t id, MatchStore::Claim claim, Clock::time_point now) {
    LobbyState& state = *state_;
    const auto request = state.claims.find(id);
    if (request == state.claims.end()) return {};
    const auto [code, force] = request->second;
    state.claims.erase(request);
    using Result = MatchStore::Claim::Result;
    // Taken from this server again before the lobby heard of the claim: what it says may be
    // stale, so the store is asked once more (a plain claim, as at first).
    if (state.lost_while_claiming.erase(code) && claim.result == Result::Owned &&
        !state.matches.count(code)) {
        state.log.push_back("对局 " + SeatToken::shortened(code) + " 接管途中已被另一台服务器取走，重新询问");
        state.ask_claim(code, false);
        return {};
    }
    // Another server that is alive holds it, but its client came here: the proxy routes the
    // match here now, so it is taken over (the other server's next commit of it is fenced).
    if (claim.result == Result::Elsewhere && !force) {
        // Taken over only for a request its seats admit (a seat's own token, or a join while
        // the second seat is free): else anyone who knows a code could bounce its match from
        // server to server, closing both players each time. The others are answered as if the
        // match were not there, and count as failed joins.
        const auto seats = claim.files.find(code + ".seats");
        if (seats == claim.files.end() || state.admits_any(code, seats->second)) {
            state.log.push_back("对局 " + SeatToken::shortened(code) + " 由另一台服务器持有，接管");
            state.ask_claim(code, true);
            return {};
        }
        claim.result = Result::Unknown;
        claim.files.clear();
    }
    std::vector<ConnectionId> waiters = std::move(state.claiming[code]);
    state.claiming.erase(code);
    std::string address;
    if (const auto found = state.claim_address.find(code); found != state.claim_address.end()) {
        address = std::move(found->second);
        state.claim_address.erase(found);
        if (const auto count = state.claims_from.find(address);
            count != state.claims_from.end() && --count->second == 0)
            state.claims_from.erase(count);
    }
    bool refuse = state.lease_lost || state.draining;
    if (!refuse && claim.result == Result::Owned && !state.matches.count(code)) {
        std::string error;
        std::unique_ptr<MatchHost> host =
            MatchHost::restore(code, state.store.get(), {}, state.options.grace, now, error, &claim.files);
        if (host) {
            state.log.push_back("对局 " + SeatToken::shortened(code) + " 已接管（第 " +
                                std::to_string(host->game()) + " 局，" +
                                std::to_string(host->match().turn()) + " 回合）");
            MatchHost& placed = *(state.matches[code] = std::move(host));
            state.think(placed, now);
        } else {
            state.log.push_back("对局 " + SeatToken::shortened(code) + " 无法从存储恢复：" + error);
            refuse = true;
        }
    } else if (claim.result == Result::Failed || claim.result == Result::Elsewhere) {
        state.log.push_back("对局 " + SeatToken::shortened(code) + " 无法接管：" +
                            (claim.why.empty() ? std::string("另一台服务器仍持有") : claim.why));
        refuse = true;
    }
    std::vector<Outgoing> out;
    for (ConnectionId from : waiters) {
        auto waits = state.waiting.find(from);
        if (waits == state.waiting.end() || waits->second.empty()) continue;
        if (refuse) {
            // The request the claim was for is answered so; what came after it is served.
            waits->second.pop_front();
            if (waits->second.empty()) state.waiting.erase(waits);
            const std::uint64_t before = state.writes();
            append(out, state.pass({error_to(from, Protocol::STORAGE, "服务器暂时无法读取对局，请稍后再试")},
                                   before));
        } else {
            // Served again, now that the match is here (or known not to be anywhere): the code
            // is not claimed a second time.
            LobbyState::Deferred request = std::move(waits->second.front());
            waits->second.pop_front();
            if (waits->second.empty()) state.waiting.erase(waits);
            state.claimed_code = code;
            append(out, state.receive(from, request.text, now));
            state.claimed_code.clear();
        }
        if (!state.claiming_any(from)) append(out, state.serve_waiting(from, now));
    }
    // The requests of that address that waited for a claim of theirs to end, as far as its
    // allowance now lets them start claims (a request that needs none is served at once).
    if (const auto queued = state.queued_claims.find(address);
        !address.empty() && queued != state.queued_claims.end()) {
        std::deque<ConnectionId> next = std::move(queued->second);
        state.queued_claims.erase(queued);
        while (!next.empty()) {
            const auto count = state.claims_from.find(address);
            if (count != state.claims_from.end() && count->second >= state.claims_allowed(address, now))
                break;
            const ConnectionId from = next.front();
            next.pop_front();
            state.queued_connections.erase(from);
            auto waits = state.waiting.find(from);
            if (waits == state.waiting.end() || waits->second.empty()) continue;
            LobbyState::Deferred request = std::move(waits->second.front());
            waits->second.pop_front();
            if (waits->second.empty()) state.waiting.erase(waits);
            append(out, state.receive(from, request.text, now));
            if (!state.claiming_any(from) && !state.waiting_in_queue(from))
                append(out, state.serve_waiting(from, now));
        }
        // What is left waits on, ahead of any that queued again meanwhile.
        if (!next.empty()) {
            std::deque<ConnectionId>& rest = state.queued_claims[address];
            rest.insert(rest.begin(), next.begin(), next.end());
        }
    }
    state.note_storage(now);
    return out;
}

void Lobby::released(std::uint64_t, bool done) {
    if (state_->releasing > 0) --state_->releasing;
    if (!done) state_->log.push_back("一个对局无法交还存储：本服务器的租约过期后其他服务器即可接管");
}

std::vector<Outgoing> Lobby::drain(Clock::time_point now) {
    LobbyState& state = *state_;
    if (!state.draining) {
        state.draining = true;
        state.log.push_back("开始交接：每个对局在两步之间交还存储");
    }
    std::vector<Outgoing> out;
    std::vector<std::unique_ptr<MatchHost>> gone;
    std::vector<std::string> quiet;
    for (const auto& [code, host] : state.matches) {
        bool busy = !host->files_settled();
        for (int seat = 0; seat < 2 && !busy; ++seat) {
            if (const auto connection = host->connection(seat)) busy = state.held_for.count(*connection) > 0;
        }
        if (!busy) quiet.push_back(code);
    }
    for (const std::string& code : quiet) {
        append(out, state.let_go(code, Protocol::SERVER_CLOSING, "服务器正在关闭，稍后可用重连凭据继续", true,
                                 gone));
        if (state.shared()) state.ask_release(code);
    }
    state.dispose(gone);
    (void)now;
    return out;
}

bool Lobby::drained() const {
    return state_->draining && state_->matches.empty() && state_->release_after.empty() &&
           state_->releasing == 0 && state_->store_requests.empty();
}

bool Lobby::serving() const {
    return !state_->lease_lost && !state_->draining;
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

// The second case needs no new record. Say batch 1 is being synced and holds a message for a
// connection; another message for it is then held under batch 2. Batch 2 must be taken and
// reported even without records, or that message would never go out.
bool Lobby::sync_pending() const {
    return (state_->store && state_->store->dirty()) ||
           (!state_->held.empty() && state_->held.back().batch == state_->open_batch);
}

std::shared_ptr<const MatchStore::Batch> Lobby::take_sync_batch(std::uint64_t& number) {
    number = state_->open_batch++;
    if (state_->store) return state_->store->take();
    return std::make_shared<NothingToCommit>();
}

std::vector<Outgoing> Lobby::synced(std::uint64_t number, bool durable,
                                    const std::vector<std::string>& fenced) {
    if (durable) {
        state_->durable_through = std::max(state_->durable_through, number);
        if (fenced.empty()) return state_->release(number);
        // What the batch held of a fenced match goes nowhere: another server owns it now.
        const std::set<std::string> lost(fenced.begin(), fenced.end());
        for (LobbyState::Held& held : state_->held) {
            if (held.batch <= number && !held.match.empty() && lost.count(held.match)) held.taken = true;
        }
        std::vector<Outgoing> out = state_->release(number);
        std::vector<std::unique_ptr<MatchHost>> gone;
        for (const std::string& code : fenced) {
            if (!state_->matches.count(code)) continue;
            state_->log.push_back("对局 " + SeatToken::shortened(code) +
                                  " 已由另一台服务器接管（提交被拒），放手");
            append(out, state_->let_go(code, Protocol::MOVED, "对局已转到另一台服务器，正在重新连接", false,
                                       gone));
        }
        state_->dispose(gone);
        return out;
    }
    if (state_->shared()) {
        state_->log.push_back("对局存储提交失败：未告知的 " + std::to_string(state_->held.size()) +
                              " 条消息作废，所有对局放手，玩家重连后从已提交处继续");
        return state_->let_everything_go("服务器无法保存对局，请重新连接");
    }
    state_->log.push_back("对局记录无法同步到磁盘：未告知的 " + std::to_string(state_->held.size()) +
                          " 条消息作废");
    state_->held.clear();
    state_->held_for.clear();
    return {};
}

std::vector<Outgoing> Lobby::take_held(std::uint64_t number, std::vector<std::string>* matches) {
    // The batch's messages are the newest held ones: nothing joins a batch once it is taken.
    auto first = state_->held.end();
    while (first != state_->held.begin() && std::prev(first)->batch == number) --first;
    std::vector<Outgoing> out;
    for (auto it = first; it != state_->held.end(); ++it) {
        if (it->taken) continue;
        it->taken = true;
        if (matches) matches->push_back(it->match);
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
    std::vector<Outgoing> moved;
    if (state_->shared()) {
        LobbyState& state = *state_;
        // A server that cannot be sure it still owns its matches announces nothing more.
        const bool valid = state.store->lease_valid(now);
        const std::string owner = valid ? state.store->owner_name() : std::string();
        const bool renamed =
            valid && !state.lease_lost && !state.incarnation.empty() && owner != state.incarnation;
        if ((!valid || renamed) && !state.lease_lost) {
            state.lease_lost = true;
            state.log.push_back("存储租约失效：未告知的 " + std::to_string(state.held.size()) +
                                " 条消息作废，所有对局放手，新的对局请求以 storage 拒绝，直到租约恢复");
            moved = state.let_everything_go("服务器暂时无法保存对局，请重新连接");
        } else if (valid && state.lease_lost) {
            state.lease_lost = false;
            state.incarnation = owner;
            state.log.push_back("存储租约恢复（" + state.store->owner_name() + "）：重新接受对局");
        }
        if (valid && state.incarnation.empty()) state.incarnation = owner;
        std::vector<std::unique_ptr<MatchHost>> gone;
        for (const std::string& code : state.store->take_lost()) {
            if (!state.matches.count(code)) {
                if (state.claiming.count(code)) state.lost_while_claiming.insert(code);
                continue;
            }
            state.log.push_back("对局 " + SeatToken::shortened(code) + " 已由另一台服务器接管，放手");
            append(moved,
                   state.let_go(code, Protocol::MOVED, "对局已转到另一台服务器，正在重新连接", false, gone));
        }
        state.dispose(gone);
        for (auto it = state.release_after.begin(); it != state.release_after.end();) {
            const bool settled =
                std::all_of(it->second.begin(), it->second.end(),
                            [&](const std::string& name) { return state.store->settled(name); });
            if (settled) {
                state.ask_release(it->first);
                it = state.release_after.erase(it);
            } else {
                ++it;
            }
        }
        if (state.draining) append(moved, drain(now));
    }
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
        if (left && state_->shared()) {
            // A shared store's finished match is handed back to the store: a resume claims it.
            state_->log.push_back("对局 " + SeatToken::shortened(host.code()) + " 归档");
            state_->ask_release(host.code());
            gone.push_back(std::move(it->second));
            it = state_->matches.erase(it);
        } else if (left && !host.expired(now)) {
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
            if (state_->shared())
                state_->release_after[host.code()] = {
                    host.code() + "-" + std::to_string(host.game()) + ".rec", host.code() + ".seats"};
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
    out = state_->pass(std::move(out), writes_before);
    append(out, std::move(moved));
    return out;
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

// Only builds the notices: they skip pass(), as they announce no record, and matches and seats
// stay as they are.
std::vector<Outgoing> Lobby::shutdown() {
    std::vector<Outgoing> out;
    std::vector<ConnectionId> connections;
    for (const auto& [connection, seating] : state_->seated) connections.push_back(connection);
    // The hash map has no fixed order, so sorting makes the result predictable.
    std::sort(connections.begin(), connections.end());
    for (ConnectionId connection : connections)
        out.push_back(
            error_to(connection, Protocol::SERVER_CLOSING, "服务器正在关闭，稍后可用重连凭据继续", true));
    return out;
}

std::vector<std::string> Lobby::take_log() {
    // Leaves an empty log behind, so each line is handed out once.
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

// Looks only among the matches in memory and takes the code as stored, without raising lower case.
// The pointer is good until tick() lets the match go.
const MatchHost* Lobby::find(const std::string& code) const {
    const auto found = state_->matches.find(code);
    return found == state_->matches.end() ? nullptr : found->second.get();
}
