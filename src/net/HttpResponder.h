#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <string>

class WebFiles;

// Builds the answer to a plain HTTP request (anything but a WebSocket upgrade) from the files in
// memory: the file or a short refusal, with its type, entity tag, caching rule, the gzip form when
// the client takes it, and the security headers every answer carries. It never touches the disk
// and keeps no state between requests, so the I/O thread calls it for every request.
class HttpResponder {
  public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::span_body<const char>>;

    // A response and the bytes its body points into.
    struct Answer {
        Response response;
        std::shared_ptr<const std::string> body;
        // The connection ends after this answer (a refusal of a request the server cannot read on
        // from, or one the client asked to be the last).
        bool close = false;
    };

    // The Content-Security-Policy of every answer: the page runs its own scripts and styles only.
    static constexpr const char* CONTENT_SECURITY_POLICY =
        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
        "media-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
        "form-action 'none'";

    explicit HttpResponder(std::shared_ptr<const WebFiles> files);

    Answer respond(const Request& request) const;
    // A short plain-text refusal that ends the connection (405 gets its Allow header).
    static Answer refusal(boost::beast::http::status status, std::string text, unsigned version = 11);
    // The answer to GET /health: 200 "ok" while `serving`, else 503; never cached.
    static Answer health(bool serving, unsigned version = 11);
    // Sets the headers every answer carries, the WebSocket refusals' included.
    static void add_common_headers(boost::beast::http::fields& fields);

  private:
    std::shared_ptr<const WebFiles> files_;
};
