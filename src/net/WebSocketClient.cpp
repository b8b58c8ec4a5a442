/*
 * Runs a WebSocket connection as a client, over plain TCP or TLS, as a chain of asynchronous
 * steps: resolve, connect, the TLS handshake where it applies, the HTTP upgrade, then a loop of
 * reads. The callbacks hold a shared pointer to the session, which keeps it alive, and those of
 * the connecting steps first check the state, since close() may have ended the attempt meanwhile.
 * Messages go out through a queue, one write at a time, and end() tells the caller once that it is
 * over. Nothing is locked, so calls from outside must not overlap the io_context's callbacks.
 */
#include "net/WebSocketClient.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <type_traits>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// The connection over one kind of stream: plain TCP, or TLS over TCP.
template <class NextLayer>
class ClientSession final : public WebSocketClient,
                            public std::enable_shared_from_this<ClientSession<NextLayer>> {
  public:
    static constexpr bool tls = std::is_same_v<NextLayer, TlsStream>;

    ClientSession(asio::io_context& io, const ClientOptions& options, Handlers handlers,
                  std::shared_ptr<ssl::context> tls_context)
        : options_(options),
          handlers_(std::move(handlers)),
          tls_context_(std::move(tls_context)),
          resolver_(io),
          ws_(make_stream(io)) {}

    void connect() override {
        state_ = State::Connecting;
        // This deadline is one point in time for the whole attempt up to the upgrade, not a fresh
        // span for each step. The resolver is not stopped by it, but the time it takes is lost to
        // the steps after it.
        beast::get_lowest_layer(ws_).expires_after(options_.handshake_timeout);
        resolver_.async_resolve(
            options_.address.host, std::to_string(options_.address.port),
            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                self->on_resolve(ec, results);
            });
    }

    void send(std::string text) override {
        // Text sent before the connection is open, or after it began to close, is dropped without
        // a word.
        if (state_ != State::Open) return;
        queue_.push_back(std::move(text));
        // Beast allows one write in progress at a time; if one is under way, its callback picks
        // this text up.
        if (!writing_) write_next();
    }

    void close() override {
        if (state_ == State::Open) {
            state_ = State::Closing;
            // Success is not reported here: the read still pending sees the connection close and
            // calls end(). Texts still waiting in the queue are not sent.
            ws_.async_close(websocket::close_code::normal,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) self->end("closed (" + ec.message() + ")");
                            });
        } else if (state_ == State::Connecting) {
            // The callbacks of the steps cut off here still run, find the state Ended and return.
            // The ended handler is called before close() returns.
            resolver_.cancel();
            beast::get_lowest_layer(ws_).close();
            end("connection attempt dropped");
        }
    }

  private:
    enum class State { Idle, Connecting, Open, Closing, Ended };

    websocket::stream<NextLayer> make_stream(asio::io_context& io) {
        if constexpr (tls) {
            return websocket::stream<NextLayer>(io, *tls_context_);
        } else {
            return websocket::stream<NextLayer>(io);
        }
    }

    void on_resolve(beast::error_code ec, const tcp::resolver::results_type& results) {
        if (state_ != State::Connecting) return;
        if (ec) {
            end("cannot resolve " + options_.address.host + ": " + ec.message());
            return;
        }
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code connect_ec, const tcp::endpoint&) {
                self->on_connect(connect_ec);
            });
    }

    void on_connect(beast::error_code ec) {
        if (state_ != State::Connecting) return;
        if (ec) {
            end("cannot connect to " + options_.address.host_port() + ": " + describe(ec));
            return;
        }
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (tls) {
            auto& stream = ws_.next_layer();
            const auto& host = options_.address.host;
            beast::error_code ip_ec;
            asio::ip::make_address(host, ip_ec);
            // The server name goes in the hello unless the host is an address, which TLS forbids.
            if (ip_ec && !SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) {
                end("TLS: cannot set the server name");
                return;
            }
            stream.set_verify_mode(ssl::verify_peer);
            // verify_peer checks the chain of certificates, this callback that the certificate is
            // made out to the host; without it one issued for another name would pass. Both must
            // be set before the handshake starts.
            stream.set_verify_callback(ssl::host_name_verification(host));
            stream.async_handshake(
                ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code tls_ec) {
                    if (self->state_ != State::Connecting) return;
                    if (tls_ec) {
                        self->end("TLS handshake with " + self->options_.address.host_port() +
                                  " failed: " + self->describe(tls_ec));
                        return;
                    }
                    self->upgrade();
                });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        const std::string subprotocol = options_.subprotocol;
        ws_.set_option(websocket::stream_base::decorator([subprotocol](websocket::request_type& request) {
            if (!subprotocol.empty()) request.set(http::field::sec_websocket_protocol, subprotocol);
            request.set(http::field::user_agent, "kestrava");
        }));
        ws_.read_message_max(options_.max_message_bytes);
        // response_ is a member because it must live until the handshake completes, and
        // on_upgrade() reads the status, body and subprotocol from it.
        ws_.async_handshake(
            response_, options_.address.host_port(), options_.target(),
            [self = this->shared_from_this()](beast::error_code ec) { self->on_upgrade(ec); });
    }

    void on_upgrade(beast::error_code ec) {
        if (state_ != State::Connecting) return;
        // The server answered in plain HTTP instead of switching, and its body is taken as the
        // explanation: status 503 with "full" and a newline ends as "refused by the server (HTTP
        // 503): full".
        if (ec == websocket::error::upgrade_declined) {
            std::string body = response_.body();
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
            end("refused by the server (HTTP " + std::to_string(response_.result_int()) + ")" +
                (body.empty() ? std::string() : ": " + body));
            return;
        }
        if (ec) {
            end("handshake with " + options_.address.host_port() + " failed: " + describe(ec));
            return;
        }
        // Beast accepts an upgrade that names no subprotocol, so it is compared here; a missing
        // header reads as empty and differs from the one asked for.
        if (!options_.subprotocol.empty() &&
            response_[http::field::sec_websocket_protocol] != options_.subprotocol) {
            beast::get_lowest_layer(ws_).close();
            end("the server did not take the subprotocol " + options_.subprotocol);
            return;
        }
        // The TCP deadline must go before the WebSocket stream's own timeouts take over, or it
        // would cut the open connection once the handshake time had passed.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = options_.handshake_timeout;
        timeout.idle_timeout = options_.idle_timeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.text(true);
        // Set before opened() is called, so that the handler can already send. Reading starts even
        // if the handler calls close(), since it is the read that brings the end.
        state_ = State::Open;
        if (handlers_.opened) handlers_.opened();
        read_next();
        if (!queue_.empty() && !writing_) write_next();
    }

    void read_next() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_read(ec);
        });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::closed) {
                const auto& reason = ws_.reason();
                end(state_ == State::Closing
                        ? std::string("closed")
                        : "closed by the server (" + std::to_string(reason.code) +
                              (reason.reason.empty() ? std::string()
                                                     : " " + std::string(reason.reason.c_str())) +
                              ")");
            } else if (ec == beast::error::timeout) {
                end("the server does not answer");
            } else {
                end(state_ == State::Closing ? std::string("closed") : "connection lost: " + describe(ec));
            }
            return;
        }
        std::string text = beast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer, so without this the next message would begin with this
        // one.
        buffer_.clear();
        // While closing, messages are dropped but reading goes on, so that the server's close
        // frame is still received.
        if (handlers_.message && state_ == State::Open) handlers_.message(std::move(text));
        read_next();
    }

    void write_next() {
        writing_ = true;
        // The text stays at the front of the queue until the write is done, as asio::buffer just
        // points at it; push_back on a deque does not move it.
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            if (ec) return;  // the read side reports the failure
                            self->queue_.pop_front();
                            if (!self->queue_.empty() && self->state_ == State::Open) self->write_next();
                        });
    }

    void end(const std::string& reason) {
        // A failed close and a failed read can both lead here; the first one gives the reason. The
        // state is set before the handler runs, so send() and close() called from it do nothing.
        if (state_ == State::Ended) return;
        state_ = State::Ended;
        if (handlers_.ended) handlers_.ended(reason);
    }

    static std::string describe(const beast::error_code& ec) {
        if (ec == beast::error::timeout) return "timed out";
        if (ec.category() == asio::error::get_ssl_category()) {
            // OpenSSL's own words (e.g. "certificate verify failed").
            const char* reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
            if (reason) return reason;
        }
        return ec.message();
    }

    ClientOptions options_;
    Handlers handlers_;
    // Stands before ws_ because members are initialised in this order and make_stream()
    // dereferences it.
    std::shared_ptr<ssl::context> tls_context_;
    tcp::resolver resolver_;
    websocket::stream<NextLayer> ws_;
    beast::flat_buffer buffer_;
    websocket::response_type response_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    State state_ = State::Idle;
};

}  // namespace

// Builds the session without starting it; connect() does that. Null comes back when the
// certificates to trust cannot be loaded, with the cause in error.
std::shared_ptr<WebSocketClient> WebSocketClient::create(asio::io_context& io, const ClientOptions& options,
                                                         Handlers handlers, std::string& error) {
    if (!options.address.tls) {
        return std::make_shared<ClientSession<PlainStream>>(io, options, std::move(handlers), nullptr);
    }
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                         ec);
    if (options.ca_file.empty()) {
        context->set_default_verify_paths(ec);
        if (ec) {
            error = "cannot read the system's certificate store: " + ec.message();
            return nullptr;
        }
    } else {
        // The system's store is not loaded in this case, so a server's certificate must lead to an
        // authority in this file.
        context->load_verify_file(options.ca_file, ec);
        if (ec) {
            error = "cannot read the certificate authority file " + options.ca_file + ": " + ec.message();
            return nullptr;
        }
    }
    return std::make_shared<ClientSession<TlsStream>>(io, options, std::move(handlers), std::move(context));
}
