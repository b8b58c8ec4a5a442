/*
 * Answers HTTP requests from files held in memory. respond() checks the method, then the path,
 * then looks the file up and picks its plain or gzip form, and only then compares the entity tag,
 * which depends on that form. An answer's body is a span into a string that the answer keeps alive
 * through a shared pointer, so an Answer must outlive the sending of its response. Refusals and
 * missing files get their text through with_body().
 */
#include "net/HttpResponder.h"

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/verb.hpp>
#include <string_view>

#include "net/RequestPath.h"
#include "net/WebFiles.h"

namespace http = boost::beast::http;

namespace {

constexpr const char* NOT_INSTALLED_PAGE =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>网页未安装</title></head>\n"
    "<body><h1>网页未安装</h1><p>这台对局服务器没有找到游戏网页，无法在浏览器中游戏。"
    "对局服务照常运行，桌面版游戏仍可连接。</p></body></html>\n";

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// True when Accept-Encoding takes gzip: named (or "*") without q=0.
bool accepts_gzip(std::string_view accept) {
    // One entry that takes gzip is enough; a header that is absent or empty lists nothing and so
    // gives false.
    for (const auto& coding : http::ext_list(accept)) {
        const std::string_view name = coding.first;
        if (!boost::beast::iequals(name, "gzip") && name != "*") continue;
        bool refused = false;
        for (const auto& param : coding.second) {
            if (!boost::beast::iequals(param.first, "q")) continue;
            const std::string_view q = param.second;
            // A weight made only of zeros and dots is zero: "0" and "0.000" refuse, "0.5" does
            // not.
            refused = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
        }
        if (!refused) return true;
    }
    return false;
}

// True when If-None-Match names this tag (a weak "W/" form counts) or is "*".
bool matches_tag(std::string_view header, std::string_view etag) {
    // Each turn cuts one item off the front. With the header W/"a", "b" and the tag "b", the first
    // turn compares "a" and the second matches.
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view item = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (item == "*") return true;
        // The weak mark is dropped before comparing, so W/"a" matches the tag "a"; the quotes are
        // part of the tag.
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        if (item == etag) return true;
    }
    return false;
}

HttpResponder::Answer with_body(http::status status, unsigned version, std::string text,
                                const std::string& content_type) {
    HttpResponder::Answer answer;
    answer.body = std::make_shared<const std::string>(std::move(text));
    answer.response = HttpResponder::Response(status, version);
    // The span points into the shared string, which stays in place when the Answer is moved or
    // copied.
    answer.response.body() = boost::beast::span<const char>(answer.body->data(), answer.body->size());
    answer.response.set(http::field::content_type, content_type);
    answer.response.set(http::field::cache_control, "no-cache");
    answer.response.content_length(answer.body->size());
    HttpResponder::add_common_headers(answer.response);
    return answer;
}

}  // namespace

// The files may be null: respond() then finds nothing and answers 404.
HttpResponder::HttpResponder(std::shared_ptr<const WebFiles> files) : files_(std::move(files)) {}

// set() replaces a field of the same name, so calling this twice on the same fields does not
// double a header.
void HttpResponder::add_common_headers(http::fields& fields) {
    fields.set(http::field::server, "kestrava-server");
    fields.set("Content-Security-Policy", CONTENT_SECURITY_POLICY);
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("Referrer-Policy", "no-referrer");
    fields.set("X-Frame-Options", "DENY");
}

HttpResponder::Answer HttpResponder::refusal(http::status status, std::string text, unsigned version) {
    Answer answer = with_body(status, version, std::move(text), "text/plain; charset=utf-8");
    // HTTP requires a 405 to list the methods that are allowed.
    if (status == http::status::method_not_allowed) answer.response.set(http::field::allow, "GET, HEAD");
    answer.response.keep_alive(false);
    // The header tells the client and this flag tells the caller; both have to say that the
    // connection ends.
    answer.close = true;
    return answer;
}

HttpResponder::Answer HttpResponder::health(bool serving, unsigned version) {
    Answer answer = with_body(serving ? http::status::ok : http::status::service_unavailable, version,
                              serving ? "ok\n" : "unavailable\n", "text/plain; charset=utf-8");
    // Replaces the "no-cache" set by with_body(), which would still let a cache store the answer.
    answer.response.set(http::field::cache_control, "no-store");
    return answer;
}

HttpResponder::Answer HttpResponder::respond(const Request& request) const {
    const unsigned version = request.version();
    const bool head = request.method() == http::verb::head;
    // These refusals return early and so close the connection whatever the client asked for,
    // unlike the 404 below, which follows the request's keep-alive.
    if (request.method() != http::verb::get && !head)
        return refusal(http::status::method_not_allowed, "只接受 GET 与 HEAD 请求。\n", version);
    const RequestPath path = RequestPath::parse(request.target());
    if (path.verdict == RequestPath::Verdict::TooLong)
        return refusal(http::status::uri_too_long, "请求的路径过长。\n", version);
    if (path.verdict != RequestPath::Verdict::Ok)
        return refusal(http::status::bad_request, "请求的路径无效。\n", version);

    const std::string key = path.path == "/" ? "/index.html" : path.path;
    const WebFiles::File* file = files_ ? files_->find(key) : nullptr;
    Answer answer;
    if (!file) {
        // The notice page is only for the start page when no page is loaded; any other missing
        // path gets the short text.
        const bool page = key == "/index.html" && !(files_ && files_->has_page());
        answer =
            page ? with_body(http::status::not_found, version, NOT_INSTALLED_PAGE, "text/html; charset=utf-8")
                 : with_body(http::status::not_found, version, "找不到这个文件。\n",
                             "text/plain; charset=utf-8");
    } else {
        const bool gzip = file->gzip && accepts_gzip(request[http::field::accept_encoding]);
        // Each form has a tag of its own, so a client that holds the plain bytes is not told
        // "unchanged" about the gzip ones.
        const std::string& etag = gzip ? file->gzip_etag : file->etag;
        const bool unchanged = matches_tag(request[http::field::if_none_match], etag);
        // Shares the file's string instead of copying it for each request.
        answer.body = gzip ? file->gzip : file->body;
        answer.response = Response(unchanged ? http::status::not_modified : http::status::ok, version);
        add_common_headers(answer.response);
        answer.response.set(http::field::etag, etag);
        answer.response.set(http::field::cache_control,
                            file->immutable ? "public, max-age=31536000, immutable" : "no-cache");
        // Set on the plain form too whenever a gzip form exists, since a shared cache must keep
        // the two apart by Accept-Encoding.
        if (file->gzip) answer.response.set(http::field::vary, "Accept-Encoding");
        // A 304 has no body, so it carries only the tag, the caching rule, Vary and the common
        // headers, and the client goes on using its stored copy.
        if (unchanged) {
            answer.body.reset();
        } else {
            answer.response.set(http::field::content_type, file->content_type);
            if (gzip) answer.response.set(http::field::content_encoding, "gzip");
            answer.response.content_length(answer.body->size());
            answer.response.body() = boost::beast::span<const char>(answer.body->data(), answer.body->size());
        }
    }
    // HEAD: the same headers, Content-Length included, and no body.
    if (head) answer.response.body() = boost::beast::span<const char>();
    answer.response.keep_alive(request.keep_alive());
    // Must agree with the Connection handling set just above, or the client would wait on a
    // connection about to end.
    answer.close = !request.keep_alive();
    return answer;
}
