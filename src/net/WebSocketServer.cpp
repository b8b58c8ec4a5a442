#include "net/WebSocketServer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>

#include "net/CardTable.h"
#include "net/MatchHost.h"
#include "net/ServerConnection.h"
#include "net/WebFiles.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

WebSocketServer::WebSocketServer(ServerOptions options)
    : options_(std::move(options)),
      origins_(options_.allowed_origins),
      acceptor_(io_),
      retry_timer_(io_),
      shutdown_timer_(io_),
      tick_timer_(lobby_io_),
      computer_threads_(
          std::make_unique<asio::thread_pool>(std::max<std::size_t>(1, options_.computer_threads))) {
    to_lobby_ = std::make_unique<Handoff<LobbyInput>>(
        lobby_io_.get_executor(), [this](std::vector<LobbyInput>& inputs) { on_lobby_inputs(inputs); });
    to_connections_ = std::make_unique<Handoff<Outgoing>>(
        io_.get_executor(), [this](std::vector<Outgoing>& outgoing) { send_out(outgoing); });
}

WebSocketServer::~WebSocketServer() {
    stop();
}

bool WebSocketServer::start(unsigned short port) {
    // Records served over HTTP would give away every match's seed and seat tokens: a data
    // folder and a served folder that hold one another are refused before anything listens.
    for (const auto& [served, what] :
         {std::pair{&options_.web_dir, "web"}, {&options_.assets_dir, "asset"}}) {
        if (!options_.lobby.data_dir.empty() && !served->empty() &&
            WebFiles::nested(options_.lobby.data_dir, *served)) {
            error_ = "the data folder " + options_.lobby.data_dir + " and the " + what + " folder " +
                     served->string() + " hold one another: the records would be served; keep them apart";
            return false;
        }
    }
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(options_.bind_address, ec);
    if (ec) {
        error_ = "bad listening address " + options_.bind_address + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_ =
            "cannot listen on " + options_.bind_address + ":" + std::to_string(port) + ": " + ec.message();
        acceptor_.close(ec);
        return false;
    }
    port_ = acceptor_.local_endpoint().port();

    load_web_files();
    LobbyOptions lobby_options = options_.lobby;
    lobby_options.dispose = [this](std::vector<std::unique_ptr<MatchHost>>&& matches) {
        asio::post(free_thread_, [gone = std::make_shared<std::vector<std::unique_ptr<MatchHost>>>(
                                      std::move(matches))] { gone->clear(); });
    };
    lobby_ = std::make_unique<Lobby>(std::move(lobby_options));
    if (lobby_->store() && lobby_->store()->shared()) {
        shared_store_ = lobby_->store();
        store_threads_ = std::make_unique<asio::thread_pool>(4);
    }
    for (const auto& line : lobby_->restore()) log("restored: " + line);
    flush_lobby_log();
    // A restored match whose computer was to move: it thinks again.
    dispatch_computer();
    log("listening on " + options_.bind_address + ":" + std::to_string(port_));

    accept_next();
    schedule_tick();
    started_ = true;
    lobby_thread_ = std::thread([this] { lobby_io_.run(); });
    thread_ = std::thread([this] { io_.run(); });
    return true;
}

void WebSocketServer::load_web_files() {
    auto files = std::make_shared<WebFiles>();
    std::error_code ec;
    if (options_.web_dir.empty()) {
        log("no web folder found: the page is not served (matches are)");
    } else if (!std::filesystem::is_directory(options_.web_dir, ec)) {
        log("no web folder at " + options_.web_dir.string() + ": the page is not served (matches are)");
    } else {
        log("web page: " + files->add_folder(options_.web_dir, "/"));
        if (!files->has_page()) log("the web folder has no index.html: / is answered 404");
    }
    if (!options_.assets_dir.empty() && std::filesystem::is_directory(options_.assets_dir, ec)) {
        log("assets: " + files->add_folder(options_.assets_dir, "/assets/"));
    } else if (!options_.web_dir.empty()) {
        log("no asset pack found: the page draws its cards without pictures");
    }
    for (const auto& warning : files->warnings()) log(warning);
    files->add_generated("/cards.json", CardTable::json(), "application/json");
    http_ = std::make_unique<HttpResponder>(std::move(files));
}

void WebSocketServer::stop(std::chrono::milliseconds grace) {
    if (stopped_) return;
    stopped_ = true;
    if (!thread_.joinable()) return;
    shutdown_grace_ = grace;
    asio::post(lobby_io_, [this] { begin_shutdown(); });
    thread_.join();
    // With the connections gone, the lobby's thread has nobody left to answer.
    lobby_io_.stop();
    lobby_thread_.join();
    // A decision under way is let finish (its answer goes nowhere now); those still queued are
    // dropped, so that a stop under load does not wait for thinking nobody will hear of.
    computer_threads_->stop();
    computer_threads_->join();
    if (store_threads_) store_threads_->join();
    log("computer decisions: " + decision_times_.summary() +
        "; thinking alone: " + thinking_times_.summary());
    sync_thread_.join();
    files_thread_.join();
    retire_thread_.join();
    free_thread_.join();
    // The handlers still pending hold the last connections; they go with the lobby's records
    // (whose store writes to their files whatever no batch took).
    lobby_.reset();
}

void WebSocketServer::begin_shutdown() {
    if (lobby_closing_) return;
    lobby_closing_ = true;
    tick_timer_.cancel();
    // The lobby words the message to its seated clients; those connections close after it.
    std::vector<Outgoing> words = lobby_->shutdown();
    for (auto& message : words) {
        message.close_after = true;
        message.close_reason = "server closing";
        message.going_away = true;
    }
    flush_lobby_log();
    to_connections_->push(words);
    // Posted after the lobby's words, so a seated connection is already closing when this runs.
    asio::post(io_, [this] { begin_io_shutdown(); });
}

void WebSocketServer::begin_io_shutdown() {
    if (shutting_down_) return;
    shutting_down_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_timer_.cancel();
    // Parked connections read on, so that their closes are answered and they end as the others.
    resume_parked();
    const auto closing = std::make_shared<const std::string>(nlohmann::json{
        {"type", "error"},
        {"code", "server_closing"},
        {"message", "服务器正在关闭。"}}.dump());
    std::vector<std::shared_ptr<ServerConnection>> connections;
    for (auto& [id, weak] : live_) {
        if (auto connection = weak.lock()) connections.push_back(connection);
    }
    for (auto& connection : connections) {
        if (connection->closing()) continue;
        if (connection->open()) {
            connection->send(closing);
            connection->close_after_queue(websocket::close_code::going_away, "server closing");
        } else {
            connection->abort("server closing");
        }
    }
    shutdown_timer_.expires_after(shutdown_grace_);
    shutdown_timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec) io_.stop();
    });
    if (live_.empty()) io_.stop();
}

void WebSocketServer::accept_next() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (shutting_down_ || draining_) return;
        if (ec) {
            // Out of descriptors or a like failure: try again a little later rather than spin.
            log("accept failed: " + ec.message());
            retry_timer_.expires_after(std::chrono::milliseconds(100));
            retry_timer_.async_wait([this](boost::system::error_code wait_ec) {
                if (!wait_ec && !shutting_down_) accept_next();
            });
            return;
        }
        if (live_.size() >= options_.max_connections) {
            log("refused a connection: " + std::to_string(live_.size()) + " connections already");
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            if (options_.socket_send_buffer > 0) {
                socket.set_option(asio::socket_base::send_buffer_size(options_.socket_send_buffer), ignored);
            }
            const auto id = next_id_++;
            auto connection = std::make_shared<ServerConnection>(std::move(socket), id, *this);
            live_.emplace(id, connection);
            connection_count_ = live_.size();
            connection->start();
        }
        accept_next();
    });
}

void WebSocketServer::schedule_tick() {
    tick_timer_.expires_after(options_.tick_interval);
    tick_timer_.async_wait([this](boost::system::error_code ec) {
        if (ec || lobby_closing_) return;
        deliver(lobby_->tick(std::chrono::steady_clock::now()));
        if (draining_) check_drained();
        retry_files();
        schedule_tick();
    });
}

void WebSocketServer::connection_opened(const std::shared_ptr<ServerConnection>& connection) {
    log("connection " + std::to_string(connection->id()) + " opened");
    if (shutting_down_) return;
    LobbyInput input;
    input.connection = connection->id();
    input.text = connection->address_key();
    input.reserved = connection->reserved_code();
    input.kind = LobbyInput::Kind::Opened;
    to_lobby_->push(std::move(input));
}

void WebSocketServer::close_after_lobby(std::uint64_t id, std::string text, websocket::close_code code,
                                        std::string reason) {
    if (shutting_down_) return;
    LobbyInput input;
    input.connection = id;
    input.text = std::move(text);
    input.kind = LobbyInput::Kind::Close;
    input.close_code = code;
    input.close_reason = std::move(reason);
    to_lobby_->push(std::move(input));
}

// What a message counts for in the lobby's backlog: its text and its place in the queue.
static std::size_t backlog_size(const std::string& text) {
    return text.size() + 64;
}

void WebSocketServer::message_received(std::uint64_t id, std::string_view text) {
    if (shutting_down_) return;
    LobbyInput input;
    input.connection = id;
    input.text = std::string(text);
    lobby_backlog_ += backlog_size(input.text);
    to_lobby_->push(std::move(input));
}

void WebSocketServer::park(const std::shared_ptr<ServerConnection>& connection) {
    parked_.push_back(connection);
    resume_wanted_ = true;
    // The lobby may have caught up between the check and now, and seen nobody waiting.
    if (!lobby_full()) resume_parked();
}

void WebSocketServer::resume_parked() {
    resume_wanted_ = false;
    std::vector<std::shared_ptr<ServerConnection>> waiting;
    waiting.swap(parked_);
    for (const auto& connection : waiting) connection->resume_reading();
}

void WebSocketServer::connection_ended(std::uint64_t id, bool was_open, const std::string& why) {
    live_.erase(id);
    connection_count_ = live_.size();
    if (was_open) {
        log("connection " + std::to_string(id) + " ended: " + why);
        if (!shutting_down_) {
            LobbyInput input;
            input.connection = id;
            input.kind = LobbyInput::Kind::Ended;
            to_lobby_->push(std::move(input));
        }
    } else if (!why.empty()) {
        log("connection " + std::to_string(id) + " " + why);
    }
    if (shutting_down_ && live_.empty()) io_.stop();
}

void WebSocketServer::on_lobby_inputs(std::vector<LobbyInput>& inputs) {
    std::vector<Outgoing> outgoing;
    for (LobbyInput& input : inputs) {
        // A closing lobby answers nothing, but what it drops still leaves the backlog, so that no
        // connection stays parked on it.
        if (!lobby_closing_) {
            const auto now = std::chrono::steady_clock::now();
            std::vector<Outgoing> answers;
            switch (input.kind) {
                case LobbyInput::Kind::Opened:
                    lobby_->connected(input.connection, std::move(input.text), std::move(input.reserved));
                    break;
                case LobbyInput::Kind::Message:
                    answers = lobby_->receive(input.connection, input.text, now);
                    break;
                case LobbyInput::Kind::Close: {
                    Outgoing close;
                    close.to = input.connection;
                    close.text = std::move(input.text);
                    close.close_after = true;
                    close.close_reason = std::move(input.close_reason);
                    close.close_code = static_cast<std::uint16_t>(input.close_code);
                    answers = lobby_->after_held(std::move(close));
                    break;
                }
                case LobbyInput::Kind::Ended:
                    answers = lobby_->disconnected(input.connection, now);
                    break;
            }
            outgoing.insert(outgoing.end(), std::make_move_iterator(answers.begin()),
                            std::make_move_iterator(answers.end()));
        }
        // Only messages count in the backlog.
        if (input.kind == LobbyInput::Kind::Message) {
            const std::size_t left = lobby_backlog_ -= backlog_size(input.text);
            if (resume_wanted_ && left <= options_.max_lobby_backlog_bytes / 2 &&
                resume_wanted_.exchange(false))
                asio::post(io_, [this] { resume_parked(); });
        }
        // A move need not wait for the rest of the batch to be handled before its sync starts: when
        // the sync thread is free, what was answered so far goes out first (nothing the sync then
        // hands to the connections may overtake it) and the sync begins.
        if (sync_ready()) {
            deliver(std::move(outgoing));
            outgoing.clear();
        }
    }
    if (!lobby_closing_) deliver(std::move(outgoing));
}

void WebSocketServer::deliver(std::vector<Outgoing> outgoing) {
    to_connections_->push(outgoing);
    flush_lobby_log();
    dispatch_computer();
    dispatch_store();
    sync_next();
}

void WebSocketServer::dispatch_store() {
    if (!shared_store_) return;
    for (StoreRequest& taken : lobby_->take_store_requests()) {
        asio::post(*store_threads_, [this, request = std::move(taken)] {
            if (request.kind == StoreRequest::Kind::Claim) {
                auto claim =
                    std::make_shared<MatchStore::Claim>(shared_store_->claim(request.code, request.force));
                asio::post(lobby_io_, [this, request, claim] {
                    if (lobby_closing_) return;
                    // Claimed again: its messages go out again (after every batch taken before).
                    if (claim->result == MatchStore::Claim::Result::Owned)
                        asio::post(sync_thread_, [this, code = request.code] { fenced_codes_.erase(code); });
                    deliver(lobby_->claimed(request.id, std::move(*claim), std::chrono::steady_clock::now()));
                });
                return;
            }
            std::string why;
            const bool done = shared_store_->release(request.code, &why);
            if (!done) log("release of a match failed: " + why);
            asio::post(lobby_io_, [this, id = request.id, done] {
                lobby_->released(id, done);
                flush_lobby_log();
                check_drained();
            });
        });
    }
}

bool WebSocketServer::serving() const {
    if (!started_ || draining_ || failed_) return false;
    return !shared_store_ || shared_store_->lease_valid(std::chrono::steady_clock::now());
}

std::string WebSocketServer::reserve_code() {
    return shared_store_ ? io_entropy_.code() : std::string();
}

std::string WebSocketServer::match_code_of(std::string_view target) {
    const std::size_t query = target.find('?');
    if (query == std::string_view::npos) return {};
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.substr(0, 2) != "m=") continue;
        std::string code(pair.substr(2));
        if (code.size() != Entropy::CODE_LENGTH) return {};
        for (char& ch : code) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            if (std::string_view(Entropy::CODE_ALPHABET).find(ch) == std::string_view::npos) return {};
        }
        return code;
    }
    return {};
}

bool WebSocketServer::drain(std::chrono::milliseconds bound) {
    if (!thread_.joinable() || stopped_) return true;
    draining_ = true;
    log("draining: the listener closes, every match is handed over between two moves");
    asio::post(io_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    });
    asio::post(lobby_io_, [this] {
        deliver(lobby_->drain(std::chrono::steady_clock::now()));
        check_drained();
    });
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(drain_mutex_);
        done = drain_done_.wait_for(lock, bound, [this] { return drained_; });
    }
    log(done ? "drained: every match handed over"
             : "drain bound reached: the matches left are not handed over");
    stop();
    return done;
}

void WebSocketServer::check_drained() {
    if (!lobby_->drained()) return;
    std::lock_guard<std::mutex> lock(drain_mutex_);
    if (drained_) return;
    drained_ = true;
    drain_done_.notify_all();
}

void WebSocketServer::dispatch_computer() {
    for (ComputerRequest& taken : lobby_->take_computer_requests()) {
        auto request = std::make_shared<const ComputerRequest>(std::move(taken));
        asio::post(*computer_threads_, [this, request] {
            const auto started = std::chrono::steady_clock::now();
            const Move move = request->decide();
            const auto decided = std::chrono::steady_clock::now();
            decision_times_.add(decided - request->asked);
            thinking_times_.add(decided - started);
            // The move goes back to the lobby's thread, once its pause is over.
            auto apply = [this, request, move] {
                if (lobby_closing_) return;
                deliver(lobby_->computer_moved(request->code, request->id, move,
                                               std::chrono::steady_clock::now()));
            };
            if (decided >= request->due) {
                asio::post(lobby_io_, apply);
                return;
            }
            auto timer = std::make_shared<asio::steady_timer>(lobby_io_, request->due);
            timer->async_wait([timer, apply](boost::system::error_code ec) {
                if (!ec) apply();
            });
        });
    }
}

void WebSocketServer::send_out(std::vector<Outgoing>& outgoing) {
    for (auto& message : outgoing) {
        const auto found = live_.find(message.to);
        if (found == live_.end()) continue;
        const auto connection = found->second.lock();
        if (!connection) continue;
        // A close without words to say before it carries an empty text.
        if (!message.text.empty() || !message.close_after) {
            connection->send(std::make_shared<const std::string>(std::move(message.text)));
        }
        if (message.close_after) {
            connection->close_after_queue(message.close_code != 0
                                              ? static_cast<websocket::close_code>(message.close_code)
                                          : message.going_away ? websocket::close_code::going_away
                                                               : websocket::close_code::policy_error,
                                          message.close_reason);
        }
    }
}

bool WebSocketServer::sync_ready() const {
    if (lobby_closing_ || !lobby_->sync_pending()) return false;
    return !syncing_ || durable_sync_.load(std::memory_order_acquire) == syncing_number_;
}

void WebSocketServer::sync_finished(std::uint64_t number, bool durable, std::vector<std::string> fenced) {
    if (!syncing_ || number != syncing_number_) return;  // already learnt from durable_sync_
    syncing_ = false;
    if (shared_store_ && durable && fenced.empty()) {
        std::lock_guard<std::mutex> lock(fenced_mutex_);
        if (const auto found = fenced_by_batch_.find(number); found != fenced_by_batch_.end()) {
            fenced = std::move(found->second);
            fenced_by_batch_.erase(found);
        }
    }
    // The batch's own messages are already out; what synced() returns is only what was held
    // without being taken (none, as this server takes every batch's messages).
    std::vector<Outgoing> released = lobby_->synced(number, durable, fenced);
    to_connections_->push(released);
}

void WebSocketServer::sync_next() {
    if (lobby_closing_) return;
    // A sync the sync thread finished is settled here, without waiting for its own notice.
    if (syncing_ && durable_sync_.load(std::memory_order_acquire) == syncing_number_)
        sync_finished(syncing_number_, true);
    if (syncing_ || !lobby_->sync_pending()) return;
    syncing_ = true;
    std::uint64_t number = 0;
    std::shared_ptr<const MatchStore::Batch> batch = lobby_->take_sync_batch(number);
    syncing_number_ = number;
    auto matches = std::make_shared<std::vector<std::string>>();
    auto answers = std::make_shared<std::vector<Outgoing>>(
        lobby_->take_held(number, shared_store_ ? matches.get() : nullptr));
    asio::post(sync_thread_, [this, batch, number, answers, matches] {
        // The held messages go as soon as the journal is on the disk, from this thread: the
        // lobby's, busy with the next messages, would only add a wait. The match files are
        // written after, off the messages' path.
        std::string why;
        const bool durable = batch->commit(&why);
        if (durable && shared_store_) {
            // A shared store: nothing of a match another server took over goes out, and nothing
            // at all once this server cannot be sure of its lease.
            std::vector<std::string> fenced = batch->fenced();
            fenced_codes_.insert(fenced.begin(), fenced.end());
            if (!shared_store_->lease_valid(std::chrono::steady_clock::now())) {
                answers->clear();
            } else if (!fenced_codes_.empty()) {
                std::vector<Outgoing> kept;
                for (std::size_t i = 0; i < answers->size(); ++i) {
                    if (i < matches->size() && fenced_codes_.count((*matches)[i])) continue;
                    kept.push_back(std::move((*answers)[i]));
                }
                answers->swap(kept);
            }
            if (!fenced.empty()) {
                std::lock_guard<std::mutex> lock(fenced_mutex_);
                fenced_by_batch_[number] = std::move(fenced);
            }
        }
        if (durable) {
            to_connections_->push(*answers);
            durable_sync_.store(number, std::memory_order_release);
        }
        asio::post(lobby_io_, [this, number, durable, why] {
            sync_finished(number, durable);
            // A shared store's failed commit lets the batch's matches go (sync_finished), and the
            // server goes on: clients that come back claim them again from what was committed.
            if (!durable && shared_store_) {
                log("a commit failed (" + why + "): its messages are dropped and its matches let go");
                flush_lobby_log();
                sync_next();
                return;
            }
            // After a failed sync nobody knows what of the journal reached the disk, and a later
            // sync that succeeds proves nothing of it: the server stops, and a restart rebuilds the
            // matches from what the disk holds (a supervisor restarts it).
            if (!durable) {
                stop_serving("the journal cannot be synced to the disk (" + why +
                             "): the server stops; nothing unsynced was announced");
                return;
            }
            flush_lobby_log();
            sync_next();
        });
        if (!durable) return;
        // On a thread of their own, so that a slow file (one being created, say) never holds
        // up the next batch's sync; in the order the batches were taken.
        asio::post(files_thread_, [this, batch, number] {
            const bool written = write_files(batch);
            asio::post(lobby_io_, [this, number, written] {
                // A change a file could not take (a full disk) waits in the store, the journal
                // holding it, and is tried again with the next batches or by the tick's retry.
                lobby_->files_written(number, written, std::chrono::steady_clock::now());
            });
        });
    });
}

bool WebSocketServer::write_files(const std::shared_ptr<const MatchStore::Batch>& batch) {
    const bool written = batch->write_files();
    if (batch->retires()) retiring_.push_back(batch);
    // A closed journal goes only once nothing it holds waits to be written to its file.
    if (written) {
        for (auto& closed : retiring_) {
            asio::post(retire_thread_, [this, closed] {
                if (closed->retire()) return;
                if (closed->retirable()) {
                    log("a closed journal could not be retired: it stays, and is replayed at start");
                    return;
                }
                // A change failed again meanwhile: it waits for the next batch that writes all.
                asio::post(files_thread_, [this, closed] { retiring_.push_back(closed); });
            });
        }
        retiring_.clear();
    }
    return written;
}

void WebSocketServer::retry_files() {
    const auto now = std::chrono::steady_clock::now();
    if (retrying_ || syncing_ || now < next_retry_ || !lobby_->files_behind()) return;
    retrying_ = true;
    next_retry_ = now + FILES_RETRY_INTERVAL;
    std::shared_ptr<const MatchStore::Batch> batch = lobby_->take_files_retry();
    asio::post(files_thread_, [this, batch] {
        const bool written = write_files(batch);
        asio::post(lobby_io_, [this, written] {
            retrying_ = false;
            lobby_->files_retried(written, std::chrono::steady_clock::now());
        });
    });
}

void WebSocketServer::stop_serving(const std::string& why) {
    if (failed_) return;
    log(why);
    failed_ = true;
    begin_shutdown();
    if (options_.failed) options_.failed();
}

void WebSocketServer::flush_lobby_log() {
    for (const auto& line : lobby_->take_log()) log(line);
}

void WebSocketServer::log(const std::string& line) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    if (options_.log) {
        options_.log(line);
        return;
    }
    // One write a line: the threads' lines never interleave, and a busy log costs one call each.
    std::cerr << ("kestrava-server: " + line + '\n');
}
