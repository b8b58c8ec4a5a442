#include "net/ServerConnection.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/error.hpp>
#include <nlohmann/json.hpp>

#include "net/RequestPath.h"
#include "net/WebSocketServer.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

// A close frame's reason holds at most 123 bytes; a longer one is cut at a character boundary.
std::string fit_close_reason(std::string reason) {
    constexpr std::size_t max_bytes = 123;
    if (reason.size() <= max_bytes) return reason;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to that
    // character's first byte and drops it whole. With two-byte characters only, byte 123 is a
    // second half, and the cut falls at 122, after 61 characters.
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
    reason.resize(end);
    return reason;
}

// True when the comma-separated Sec-WebSocket-Protocol list offers `wanted`.
bool offers_subprotocol(beast::string_view offered, beast::string_view wanted) {
    for (auto token : http::token_list(offered)) {
        if (token == wanted) return true;
    }
    return false;
}

// An IPv4 address mapped into IPv6 (a listener on "::") as the plain IPv4 address.
boost::asio::ip::address unmapped(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address;
}

// The key failed joins are counted under: an IPv4 address as it is (also one mapped into IPv6),
// an IPv6 address by its /64 network.
std::string address_key_of(const boost::asio::ip::address& given) {
    const auto address = unmapped(given);
    if (address.is_v4()) return address.to_string();
    auto bytes = address.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

// What a queued message costs: its text and the queue's bookkeeping (an empty message is not free).
std::size_t queued_size(const std::string& text) {
    // send() adds this amount and on_write() takes the same amount off, so the total is back at
    // zero when the queue is empty.
    return text.size() + 64;
}

}  // namespace

ServerConnection::ServerConnection(boost::asio::ip::tcp::socket socket, std::uint64_t id,
                                   WebSocketServer& server)
    : ws_(std::move(socket)),
      id_(id),
      server_(server),
      bucket_(server.options().messages_per_second, server.options().message_burst,
              TokenBucket::Clock::now()) {
    beast::error_code ec;
    const auto endpoint = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    peer_ = ec ? std::string("?") : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    peer_address_ = ec ? std::string("?") : unmapped(endpoint.address()).to_string();
    address_key_ = ec ? std::string("?") : address_key_of(endpoint.address());
}

void ServerConnection::start() {
    read_request();
}

void ServerConnection::read_request() {
    const auto& options = server_.options();
    parser_ = std::make_unique<http::request_parser<http::string_body>>();
    parser_->header_limit(static_cast<std::uint32_t>(options.max_request_header_bytes));
    parser_->body_limit(options.max_request_body_bytes);
    // The whole request, from its first byte to its last, within the handshake time: a client
    // that sends a byte now and then gains nothing. A kept-alive connection's next request,
    // waited for and read, within the shorter idle time; and none past the connection's
    // lifetime, however often it asks.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        accepted_ + options.http_lifetime - std::chrono::steady_clock::now());
    if (requests_ > 0 && left <= std::chrono::milliseconds::zero()) {
        abort("");
        return;
    }
    const auto wait = requests_ == 0 ? options.handshake_timeout : options.http_idle_timeout;
    beast::get_lowest_layer(ws_).expires_after(std::min(wait, std::max(left, std::chrono::milliseconds(1))));
    http::async_read(
        ws_.next_layer(), buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_request(ec); });
}

void ServerConnection::on_request(beast::error_code ec) {
    if (ec) {
        on_unreadable_request(ec);
        return;
    }
    Request& request = parser_->get();
    ++requests_;
    if (websocket::is_upgrade(request)) {
        upgrade(request);
        return;
    }
    // The proxy's health check: 200 while this server serves, 503 while it drains or cannot be
    // sure of its lease.
    const bool health =
        request.method() == http::verb::get && RequestPath::path_part(request.target()) == "/health";
    HttpResponder::Answer reply = health ? HttpResponder::health(server_.serving(), request.version())
                                         : server_.http().respond(request);
    if (requests_ >= server_.options().max_requests_per_connection ||
        std::chrono::steady_clock::now() >= accepted_ + server_.options().http_lifetime) {
        reply.response.keep_alive(false);
        reply.close = true;
    }
    std::string why;
    if (reply.close && reply.response.result_int() >= 400) {
        why = "refused with HTTP " + std::to_string(reply.response.result_int()) + ": " +
              std::string(request.method_string()) + " " + std::string(request.target().substr(0, 200));
    }
    parser_.reset();
    answer(std::move(reply), std::move(why));
}

void ServerConnection::on_unreadable_request(beast::error_code ec) {
    const bool started = buffer_.size() > 0 || parser_->got_some();
    if (!started && requests_ > 0 &&
        (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == boost::asio::error::eof ||
         ec == boost::asio::error::connection_reset)) {
        // A keep-alive connection that asks for nothing more ends without a word (a proxy's
        // health check resets its connection once it has read the answer).
        end("");
        return;
    }
    if (ec == beast::error::timeout) {
        end(requests_ == 0 ? "handshake not finished in time" : "request not finished in time");
    } else if (ec == http::error::header_limit) {
        // The parser takes the request line as soon as it is whole: when it did not, the line
        // alone is over the bound, a path too long; when it did, a long path still says so.
        const auto& head = parser_->get();
        if (head.method_string().empty() || head.target().size() > RequestPath::MAX_TARGET_BYTES) {
            refuse(http::status::uri_too_long, "请求的路径过长。\n");
        } else {
            refuse(http::status::request_header_fields_too_large, "请求头过大。\n");
        }
    } else if (ec == http::error::body_limit) {
        refuse(http::status::payload_too_large, "请求体过大。\n");
    } else if (ec == http::error::end_of_stream || ec == boost::asio::error::connection_reset ||
               ec == boost::asio::error::eof) {
        end(requests_ == 0 ? "bad handshake: " + ec.message() : "closed mid-request");
    } else {
        refuse(http::status::bad_request, "请求无法解析（" + ec.message() + "）。\n");
    }
}

void ServerConnection::upgrade(Request& request) {
    take_forwarded_address(request);
    const auto path = RequestPath::path_part(request.target());
    if (path != "/") {
        refuse(http::status::not_found,
               "No endpoint at " + std::string(path.substr(0, 200)) + ": the endpoint is /.\n");
        return;
    }
    const auto origin = request.find(http::field::origin);
    if (origin != request.end() && !server_.origins().allows(origin->value(), request[http::field::host])) {
        refuse(http::status::forbidden,
               "Origin " + std::string(origin->value().substr(0, 200)) +
                   " is not allowed: a page is trusted by its own address only at an IP address or "
                   "localhost; for a page reached by a name, start the server with --allow-origin " +
                   std::string(origin->value().substr(0, 200)) + ".\n");
        return;
    }
    const auto offered = request[http::field::sec_websocket_protocol];
    if (!offers_subprotocol(offered, WebSocketServer::SUBPROTOCOL)) {
        refuse(http::status::bad_request,
               offered.empty()
                   ? "No subprotocol offered: this server speaks " +
                         std::string(WebSocketServer::SUBPROTOCOL) + ".\n"
                   : "Unsupported subprotocol " + std::string(offered.substr(0, 200)) +
                         ": this server speaks " + std::string(WebSocketServer::SUBPROTOCOL) + ".\n");
        return;
    }
    const auto& options = server_.options();
    // The match this connection is for, in the answer, so that a proxy learns where it lives:
    // the one the request names, or (a shared store) a fresh one its create will use.
    std::string match = WebSocketServer::match_code_of(request.target());
    if (match.empty()) {
        reserved_code_ = server_.reserve_code();
        match = reserved_code_;
    }
    ws_.set_option(websocket::stream_base::decorator([match](websocket::response_type& response) {
        HttpResponder::add_common_headers(response);
        response.set(http::field::sec_websocket_protocol, WebSocketServer::SUBPROTOCOL);
        if (!match.empty()) response.set("X-Kestrava-Match", match);
    }));
    // No compression (it would cost each connection its deflate state): Beast's default, made plain.
    websocket::permessage_deflate no_deflate;
    no_deflate.server_enable = false;
    no_deflate.client_enable = false;
    ws_.set_option(no_deflate);
    ws_.read_message_max(options.max_message_bytes);
    ws_.auto_fragment(false);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void ServerConnection::take_forwarded_address(const Request& request) {
    const auto& trusted = server_.options().trusted_proxies;
    if (std::find(trusted.begin(), trusted.end(), peer_address_) == trusted.end()) return;
    const auto found = request.find("X-Forwarded-For");
    if (found == request.end()) return;
    // Each proxy appends the address it saw; the last is the one the trusted proxy added, the
    // ones before it are the client's word.
    beast::string_view list = found->value();
    const auto comma = list.rfind(',');
    if (comma != beast::string_view::npos) list.remove_prefix(comma + 1);
    while (!list.empty() && (list.front() == ' ' || list.front() == '\t')) list.remove_prefix(1);
    while (!list.empty() && (list.back() == ' ' || list.back() == '\t')) list.remove_suffix(1);
    beast::error_code ec;
    const auto client = boost::asio::ip::make_address(std::string(list), ec);
    if (ec) return;
    address_key_ = address_key_of(client);
    peer_ += " for " + client.to_string();
}

void ServerConnection::refuse(http::status status, std::string body) {
    std::string why = "refused with HTTP " + std::to_string(static_cast<unsigned>(status)) + ": " + body;
    if (!why.empty() && why.back() == '\n') why.pop_back();
    answer(HttpResponder::refusal(status, std::move(body)), std::move(why));
}

void ServerConnection::answer(HttpResponder::Answer reply, std::string why) {
    auto held = std::make_shared<HttpResponder::Answer>(std::move(reply));
    beast::get_lowest_layer(ws_).expires_after(server_.options().http_write_timeout);
    http::async_write(
        ws_.next_layer(), held->response,
        [self = shared_from_this(), held, why = std::move(why)](beast::error_code ec, std::size_t) mutable {
            if (ec) {
                self->abort(why.empty() ? "" : why + " (answer not delivered: " + ec.message() + ")");
            } else if (held->close) {
                self->linger(std::move(why));
            } else {
                self->read_request();
            }
        });
}

void ServerConnection::linger(std::string why) {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    beast::get_lowest_layer(ws_).expires_after(
        std::min<std::chrono::milliseconds>(server_.options().handshake_timeout, std::chrono::seconds(2)));
    buffer_.clear();
    drain(std::make_shared<std::string>(std::move(why)), 0);
}

void ServerConnection::drain(std::shared_ptr<std::string> why, std::size_t drained) {
    constexpr std::size_t chunk = 4096;
    constexpr std::size_t most = 64 * 1024;
    if (drained > most) {
        abort(*why);
        return;
    }
    beast::get_lowest_layer(ws_).async_read_some(
        buffer_.prepare(chunk),
        [self = shared_from_this(), why, drained](beast::error_code ec, std::size_t bytes) {
            self->buffer_.clear();
            if (ec) {
                self->abort(*why);
            } else {
                self->drain(why, drained + bytes);
            }
        });
}

void ServerConnection::on_accept(beast::error_code ec) {
    parser_.reset();
    if (ec) {
        end("handshake failed: " + ec.message());
        return;
    }
    const auto& options = server_.options();
    // From here the WebSocket layer keeps the time: pings after half the idle time, the end
    // after all of it without a sign of the peer.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = options.handshake_timeout;
    timeout.idle_timeout = options.idle_timeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.text(true);
    // Set before the server is told, because send() drops messages while open() is false,
    // including any sent from within connection_opened().
    open_ = true;
    buffer_.clear();
    server_.connection_opened(shared_from_this());
    read_next();
}

void ServerConnection::read_next() {
    ws_.async_read(buffer_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void ServerConnection::on_read(beast::error_code ec) {
    if (ec) {
        if (close_started_) {
            end("closed: " + std::string(close_reason_.reason.c_str()));
        } else if (ec == websocket::error::message_too_big) {
            end("message over " + std::to_string(server_.options().max_message_bytes) +
                " bytes (closed, 1009)");
        } else if (ec == websocket::error::closed) {
            const auto& reason = ws_.reason();
            end("closed by the client (" + std::to_string(reason.code) +
                (reason.reason.empty() ? std::string() : " " + std::string(reason.reason.c_str())) + ")");
        } else if (ec == beast::error::timeout) {
            end("no answer to pings");
        } else {
            end("connection lost: " + ec.message());
        }
        return;
    }
    if (closing_ || close_asked_) {
        // Whatever comes after a close was asked for is read and dropped, until the close frame.
        buffer_.clear();
        read_next();
        return;
    }
    // These closes go through the lobby, behind the messages it still holds for this connection
    // (a move's update waiting for its sync): a client hears the answer to every message the
    // lobby took before it hears why it is closed.
    if (!ws_.got_text()) {
        buffer_.clear();
        close_asked_ = true;
        server_.close_after_lobby(id_, {}, websocket::close_code::unknown_data,
                                  "binary frames are not accepted");
        read_next();
        return;
    }
    if (!bucket_.take(TokenBucket::Clock::now())) {
        buffer_.clear();
        close_asked_ = true;
        nlohmann::json error = {
            {"type", "error"}, {"code", "rate"}, {"message", "消息过于频繁，连接已关闭。"}};
        server_.close_after_lobby(id_, error.dump(), websocket::close_code::policy_error,
                                  "rate limit exceeded");
        read_next();
        return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.clear();
    if (text.empty()) {
        send(std::make_shared<const std::string>());
        read_next();
        return;
    }
    server_.message_received(id_, text);
    // A lobby far behind (a flood from many clients) stops the reads until it catches up.
    if (server_.lobby_full()) {
        server_.park(shared_from_this());
    } else {
        read_next();
    }
}

void ServerConnection::resume_reading() {
    // The connection can end while parked, for instance when send() overruns its bound.
    if (!ended_) read_next();
}

void ServerConnection::send(std::shared_ptr<const std::string> text) {
    if (!open() || close_started_) return;
    // The message being written still counts, as it leaves the queue only in on_write(). Under the
    // default bound of 262144 bytes, 1000-byte messages cost 1064 each: 246 fit, and the 247th
    // drops the connection.
    queued_bytes_ += queued_size(*text);
    if (queued_bytes_ > server_.options().max_send_queue_bytes) {
        abort("send queue over " + std::to_string(server_.options().max_send_queue_bytes) +
              " bytes: the client does not read");
        return;
    }
    queue_.push_back(std::move(text));
    if (!writing_) write_next();
}

void ServerConnection::write_next() {
    writing_ = true;
    // The buffer only points into the front string, so on_write() pops it after the write is over.
    // Beast allows one message write at a time, which writing_ ensures.
    ws_.async_write(boost::asio::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void ServerConnection::on_write(beast::error_code ec) {
    writing_ = false;
    // abort() may have emptied the queue while this write was pending, so front() must not be
    // reached.
    if (ended_) return;
    if (ec) {
        // The read side sees the same failure and ends the connection.
        queue_.clear();
        queued_bytes_ = 0;
        return;
    }
    queued_bytes_ -= queued_size(*queue_.front());
    queue_.pop_front();
    if (!queue_.empty()) {
        write_next();
    } else if (closing_) {
        start_close();
    }
}

void ServerConnection::close_after_queue(websocket::close_code code, std::string reason) {
    // The first close asked for wins; later codes and reasons are ignored.
    if (!open() || closing_) return;
    closing_ = true;
    close_reason_ = websocket::close_reason(code, fit_close_reason(std::move(reason)));
    // Without a write running the queue is empty, because send() starts one whenever the writer is
    // idle. Otherwise on_write() starts the close after the last message.
    if (!writing_) start_close();
}

void ServerConnection::start_close() {
    if (close_started_ || ended_) return;
    close_started_ = true;
    ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code ec) {
        // The pending read ends when the client answers the close frame; without an answer the
        // WebSocket timeout ends it.
        if (ec) self->abort("close failed: " + ec.message());
    });
}

void ServerConnection::abort(const std::string& why) {
    if (ended_) return;
    queue_.clear();
    queued_bytes_ = 0;
    // Closing the socket cancels the pending operations. Their handlers run later and find ended_
    // set, so the reason given here is the one reported.
    beast::get_lowest_layer(ws_).close();
    end(why);
}

void ServerConnection::end(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    // An empty reason: an ordinary end not worth a log line (a keep-alive client that is done).
    server_.connection_ended(id_, open_, why.empty() ? std::string() : peer_ + " " + why);
}
