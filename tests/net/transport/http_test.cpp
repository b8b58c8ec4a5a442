// Plain HTTP on the match server's port, over loopback: the web page's files, the asset pack and
// the card table served from memory with their types, tags, caching and gzip forms; every kind of
// bad request refused or closed with a reason; the WebSocket upgrade's Origin rule; and slow or
// flooding HTTP clients that never hold up a match on another connection. Each test serves a
// small web folder and asset pack of its own, written by the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/beast/http/field.hpp>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostileClient.h"
#include "HttpProbe.h"
#include "LoopbackSupport.h"
#include "match/CardKind.h"
#include "net/HttpResponder.h"
#include "net/RequestPath.h"
#include "net/WebFiles.h"

namespace fs = std::filesystem;
namespace http = boost::beast::http;

namespace {

// A folder of the test's own under the system's temporary directory, removed at the end.
struct TempFolder {
    TempFolder() {
        static int count = 0;
        path = fs::temp_directory_path() /
               ("kestrava-http-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void write(const std::string& relative, const std::string& bytes) const {
        const fs::path file = path / fs::u8path(relative);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    fs::path path;
};

constexpr const char* PAGE = "<!DOCTYPE html><title>k</title>";
constexpr const char* SCRIPT = "console.log('kestrava');";
// Stands in for the gzip form: the server serves the sibling's bytes as they are.
constexpr const char* SCRIPT_GZ = "gzip-form-of-the-script";

class HttpTest : public LoopbackServerTest {
  protected:
    void SetUp() override {
        LoopbackServerTest::SetUp();
        web.write("index.html", PAGE);
        web.write("app-0123abcd.js", SCRIPT);
        web.write("app-0123abcd.js.gz", SCRIPT_GZ);
        web.write("app-89abcdef.css", "body{}");
        web.write("icon.svg", "<svg/>");
        web.write("favicon.ico", "ico");
        web.write("kestrava.webmanifest", "{}");
        web.write("fonts/x-0011223344.woff2", "woff2");
        web.write("app-0123.js", "short hash");
        web.write("chunk-4I3HSK7O.js", "bundler's hash");
        web.write("app-settings.js", "a word, not a hash");
        web.write(".hidden", "secret");
        assets.write("cards/弃牌.png", "png of a card");
        assets.write("ui/card_back.png", "png of the back");
        assets.write("audio/draw.wav", "wav");
        assets.write("audio/bgm.ogg", "ogg");
    }
    void serve(ServerOptions options) {
        options.web_dir = web.path;
        options.assets_dir = assets.path;
        start(std::move(options));
    }
    std::optional<HttpProbe::Response> get(const std::string& target, const std::string& headers = "") {
        return HttpProbe::fetch(server->port(), HttpProbe::get(target, headers));
    }

    TempFolder web;
    TempFolder assets;
};

void expect_security_headers(const HttpProbe::Response& response, const std::string& what) {
    EXPECT_EQ(response["Content-Security-Policy"], HttpResponder::CONTENT_SECURITY_POLICY) << what;
    EXPECT_EQ(response["X-Content-Type-Options"], "nosniff") << what;
    EXPECT_EQ(response["Referrer-Policy"], "no-referrer") << what;
    EXPECT_EQ(response["X-Frame-Options"], "DENY") << what;
}

TEST_F(HttpTest, ServesEachFileWithItsTypeCachingAndSecurityHeaders) {
    serve(test_options(log));
    struct Case {
        std::string target;
        unsigned status;
        std::string type;
        std::string cache;
        std::string body;
    };
    const std::string forever = "public, max-age=31536000, immutable";
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "no-cache", PAGE},
        {"/index.html", 200, "text/html; charset=utf-8", "no-cache", PAGE},
        {"/?m=K7M2Q9XP", 200, "text/html; charset=utf-8", "no-cache", PAGE},
        {"/app-0123abcd.js", 200, "text/javascript; charset=utf-8", forever, SCRIPT},
        {"/app-89abcdef.css", 200, "text/css; charset=utf-8", forever, "body{}"},
        {"/icon.svg", 200, "image/svg+xml", "no-cache", "<svg/>"},
        {"/favicon.ico", 200, "image/x-icon", "no-cache", "ico"},
        {"/kestrava.webmanifest", 200, "application/manifest+json", "no-cache", "{}"},
        {"/fonts/x-0011223344.woff2", 200, "font/woff2", forever, "woff2"},
        // Seven hex digits are not a content hash.
        {"/app-0123.js", 200, "text/javascript; charset=utf-8", "no-cache", "short hash"},
        {"/chunk-4I3HSK7O.js", 200, "text/javascript; charset=utf-8", forever, "bundler's hash"},
        {"/app-settings.js", 200, "text/javascript; charset=utf-8", "no-cache", "a word, not a hash"},
        // The asset pack, the card's Chinese name percent-encoded as a browser sends it.
        {"/assets/cards/%E5%BC%83%E7%89%8C.png", 200, "image/png", "no-cache", "png of a card"},
        {"/assets/ui/card_back.png", 200, "image/png", "no-cache", "png of the back"},
        {"/assets/audio/draw.wav", 200, "audio/wav", "no-cache", "wav"},
        {"/assets/audio/bgm.ogg", 200, "audio/ogg", "no-cache", "ogg"},
        {"/cards.json", 200, "application/json", "no-cache", ""},
        // Not there: hidden files are never read, a .gz form is not a file of its own.
        {"/.hidden", 404, "text/plain; charset=utf-8", "no-cache", ""},
        {"/app-0123abcd.js.gz", 404, "text/plain; charset=utf-8", "no-cache", ""},
        {"/nothing.js", 404, "text/plain; charset=utf-8", "no-cache", ""},
        {"/assets/cards/none.png", 404, "text/plain; charset=utf-8", "no-cache", ""},
    };
    for (const auto& c : cases) {
        const auto response = get(c.target);
        ASSERT_TRUE(response) << c.target;
        EXPECT_EQ(response->result_int(), c.status) << c.target;
        EXPECT_EQ((*response)[http::field::content_type], c.type) << c.target;
        EXPECT_EQ((*response)[http::field::cache_control], c.cache) << c.target;
        if (!c.body.empty()) {
            EXPECT_EQ(response->body(), c.body) << c.target;
        }
        if (c.status == 200) {
            EXPECT_FALSE((*response)[http::field::etag].empty()) << c.target;
        }
        expect_security_headers(*response, c.target);
    }
}

TEST_F(HttpTest, EntityTagsGzipFormsAndHeadAnswerOnOneKeptAliveConnection) {
    serve(test_options(log));
    HttpProbe probe;
    ASSERT_TRUE(probe.connect(server->port()));
    const auto read = [&](const std::string& request, bool head = false) {
        EXPECT_TRUE(probe.send(request));
        auto response = probe.read(head);
        EXPECT_TRUE(response) << request;
        return response.value_or(HttpProbe::Response{});
    };

    const auto plain = read(HttpProbe::get("/app-0123abcd.js"));
    EXPECT_EQ(plain.body(), SCRIPT);
    EXPECT_EQ(plain[http::field::vary], "Accept-Encoding");
    EXPECT_TRUE(plain[http::field::content_encoding].empty());
    const std::string tag(plain[http::field::etag]);
    ASSERT_FALSE(tag.empty());

    const auto packed = read(HttpProbe::get("/app-0123abcd.js", "Accept-Encoding: br, gzip, deflate\r\n"));
    EXPECT_EQ(packed.body(), SCRIPT_GZ);
    EXPECT_EQ(packed[http::field::content_encoding], "gzip");
    EXPECT_EQ(packed[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(packed[http::field::content_type], "text/javascript; charset=utf-8");
    const std::string packed_tag(packed[http::field::etag]);
    EXPECT_NE(packed_tag, tag) << "each form has its own tag";

    // A client that names gzip with q=0 refuses it.
    EXPECT_EQ(read(HttpProbe::get("/app-0123abcd.js", "Accept-Encoding: gzip;q=0, identity\r\n")).body(),
              SCRIPT);

    // The tag it holds: 304 without a body, whether weak or in a list.
    for (const std::string& held : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        const auto unchanged = read(HttpProbe::get("/app-0123abcd.js", "If-None-Match: " + held + "\r\n"));
        EXPECT_EQ(unchanged.result_int(), 304) << held;
        EXPECT_TRUE(unchanged.body().empty()) << held;
        EXPECT_EQ(unchanged[http::field::etag], tag) << held;
        expect_security_headers(unchanged, "304");
    }
    // The plain form's tag does not stand for the gzip form.
    EXPECT_EQ(
        read(HttpProbe::get("/app-0123abcd.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n"))
            .result_int(),
        200);
    EXPECT_EQ(read(HttpProbe::get("/app-0123abcd.js", "If-None-Match: \"other\"\r\n")).result_int(), 200);

    // HEAD: GET's headers, its length, and no body: the next answer on the connection is whole.
    const auto head = read("HEAD /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true);
    EXPECT_EQ(head.result_int(), 200);
    EXPECT_EQ(head[http::field::content_length], std::to_string(std::string(PAGE).size()));
    EXPECT_EQ(head[http::field::etag], std::string(get("/index.html")->at(http::field::etag)));
    EXPECT_EQ(read(HttpProbe::get("/icon.svg")).body(), "<svg/>");

    // The client's last request: answered, then the connection ends.
    const auto last = read(HttpProbe::get("/icon.svg", "Connection: close\r\n"));
    EXPECT_EQ(last.body(), "<svg/>");
    EXPECT_TRUE(probe.ended(5000ms));
}

TEST_F(HttpTest, BadRequestsAreRefusedWithAShortReasonAndTheConnectionEnds) {
    auto options = test_options(log);
    serve(options);
    struct Case {
        std::string what;
        std::string request;
        unsigned status;
    };
    const std::string long_path = "/" + std::string(3000, 'a');
    const std::string longer_than_the_headers = "/" + std::string(20000, 'a');
    const Case cases[] = {
        // Paths that try to leave the served folders, or hide something in an escape.
        {"dot-dot", HttpProbe::get("/../x"), 400},
        {"escaped dot-dot", HttpProbe::get("/%2e%2e/x"), 400},
        {"escaped dot-dot, upper case", HttpProbe::get("/assets/%2E%2E/%2E%2E/etc/passwd"), 400},
        {"dot-dot under assets", HttpProbe::get("/assets/../../etc/passwd"), 400},
        {"dot segment", HttpProbe::get("/./index.html"), 400},
        {"backslash", HttpProbe::get("/a\\b"), 400},
        {"escaped backslash", HttpProbe::get("/assets%5c..%5c..%5cetc/passwd"), 400},
        {"escaped NUL", HttpProbe::get("/%00"), 400},
        {"escaped NUL before an extension", HttpProbe::get("/index.html%00.png"), 400},
        {"escaped control byte", HttpProbe::get("/a%0Ab"), 400},
        {"bad escape", HttpProbe::get("/%zz"), 400},
        {"cut escape", HttpProbe::get("/%4"), 400},
        {"empty segment", HttpProbe::get("//etc/passwd"), 400},
        {"absolute form", HttpProbe::get("http://127.0.0.1/index.html"), 400},
        {"asterisk", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"long path", HttpProbe::get(long_path), 414},
        {"path longer than the headers' bound", HttpProbe::get(longer_than_the_headers), 414},
        {"long header", HttpProbe::get("/", "X-Filler: " + std::string(9000, 'b') + "\r\n"), 431},
        {"many headers",
         HttpProbe::get("/",
                        [] {
                            std::string many;
                            for (int i = 0; i < 400; ++i)
                                many += "X-" + std::to_string(i) + ": " + std::string(20, 'c') + "\r\n";
                            return many;
                        }()),
         431},
        {"POST", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi", 405},
        {"DELETE", "DELETE /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"body over the bound",
         "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'd'), 413},
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", 400},
        {"bad version", "GET / HTTP/9\r\n\r\n", 400},
        {"space in the target", "GET /a b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        HttpProbe probe;
        ASSERT_TRUE(probe.connect(server->port()));
        probe.send(c.request);
        const auto response = probe.read();
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->result_int(), c.status) << c.what << log->all();
        EXPECT_FALSE(response->body().empty()) << c.what;
        EXPECT_LT(response->body().size(), 200u) << c.what;
        EXPECT_FALSE(response->keep_alive()) << c.what;
        if (c.status == 405) {
            EXPECT_EQ((*response)[http::field::allow], "GET, HEAD") << c.what;
        }
        expect_security_headers(*response, c.what);
        EXPECT_TRUE(probe.ended(5000ms)) << c.what;
    }
    EXPECT_TRUE(log->contains("refused with HTTP 400: GET /../x")) << log->all();
    EXPECT_TRUE(log->contains("refused with HTTP 431")) << log->all();
    EXPECT_TRUE(wait_until([&] { return server->connection_count() == 0; }));
}

TEST_F(HttpTest, WithoutAWebFolderThePageSaysItIsNotInstalledAndMatchesGoOn) {
    auto options = test_options(log);
    options.web_dir = web.path / "missing";
    start(options);
    EXPECT_TRUE(log->contains("no web folder at")) << log->all();
    const auto page = get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->result_int(), 404);
    EXPECT_EQ((*page)[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_NE(page->body().find("网页未安装"), std::string::npos) << page->body();
    // The card table is the server's own, with or without the page.
    EXPECT_EQ(get("/cards.json")->result_int(), 200);
    RemoteSeat a(server->port(), 41), b(server->port(), 42);
    seat_pair(a, b);
    EXPECT_TRUE(play(a, b, 20000));
}

TEST_F(HttpTest, TheCardTableIsTheRulesOwnKindTable) {
    serve(test_options(log));
    const auto response = get("/cards.json");
    ASSERT_TRUE(response);
    const auto table = nlohmann::json::parse(response->body());
    EXPECT_EQ(table["version"], 1);
    const auto& kinds = table["kinds"];
    const auto& rows = CardKinds::all();
    ASSERT_EQ(kinds.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& kind = kinds[i];
        EXPECT_EQ(kind["name"], rows[i].name) << i;
        EXPECT_EQ(kind["description"], rows[i].description) << i;
        EXPECT_EQ(kind["copies"], rows[i].deck_count) << i;
        EXPECT_EQ(kind["passive"], !rows[i].playable) << i;
        std::vector<std::string> cancels;
        for (const CardKind cancelled : rows[i].cancels) cancels.push_back(CardKinds::name(cancelled));
        EXPECT_EQ(kind["cancels"].get<std::vector<std::string>>(), cancels) << i;
        // The picture's URL names the pack's file, as the server reads it back.
        const auto picture = RequestPath::parse(kind["picture"].get<std::string>());
        ASSERT_EQ(picture.verdict, RequestPath::Verdict::Ok) << kind["picture"];
        EXPECT_EQ(picture.path, std::string("/assets/cards/") + rows[i].picture) << i;
    }
    // The one card the fixture's pack holds is found at its table's URL.
    EXPECT_EQ(get(kinds[0]["picture"].get<std::string>())->body(), "png of a card");
}

TEST_F(HttpTest, AnUpgradeFromAPageIsLetInFromThisServerOrAnAllowedOriginOnly) {
    auto options = test_options(log);
    options.allowed_origins = {"https://Play.Example.org"};
    serve(options);
    const std::string port = std::to_string(server->port());
    const std::string own = "127.0.0.1:" + port;
    struct Case {
        std::string origin;
        bool allowed;
        // The Host the request names; empty: the address it was sent to.
        std::string host = {};
    };
    const Case cases[] = {
        {"", true},  // a desktop client sends none
        {"http://" + own, true},
        {"HTTP://" + own, true},
        {"https://play.example.org", true},
        {"https://play.example.org:443", true},
        {"http://play.example.org", false},
        {"http://127.0.0.1:1", false},
        {"http://127.0.0.1", false},
        {"http://evil.example", false},
        {"null", false},
        {"http://" + own + "/path", false},
        // A page's own address is trusted at an IP literal or localhost only: a name in both
        // headers is what a page on a rebound name sends.
        {"http://localhost:" + port, true, "localhost:" + port},
        {"http://[::1]:" + port, true, "[::1]:" + port},
        {"http://evil.example", false, "evil.example"},
        {"http://evil.example:" + port, false, "evil.example:" + port},
        {"http://localhost.evil.example:" + port, false, "localhost.evil.example:" + port},
        {"http://127.0.0.1.evil.example:" + port, false, "127.0.0.1.evil.example:" + port},
        // A name the server was told to allow is let in by its listing.
        {"https://play.example.org", true, "play.example.org"},
    };
    for (const auto& c : cases) {
        HostileClient client;
        client.set_origin(c.origin);
        client.set_host(c.host);
        std::string refusal;
        EXPECT_EQ(client.handshake(server->port(), "/?m=K7M2Q9XP", "kestrava.1", refusal), c.allowed)
            << c.origin << " " << refusal;
        if (!c.allowed) {
            EXPECT_NE(refusal.find("HTTP 403"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("--allow-origin"), std::string::npos) << refusal;
        }
    }
    // A listed origin takes a seat like any client.
    HostileClient page;
    page.set_origin("https://play.example.org");
    std::string refusal;
    ASSERT_TRUE(page.handshake(server->port(), "/", "kestrava.1", refusal)) << refusal;
    page.send(R"({"type":"create"})");
    const auto welcome = page.read();
    ASSERT_TRUE(welcome);
    EXPECT_NE(welcome->find("\"welcome\""), std::string::npos) << *welcome;
}

// A request sent a byte at a time that never ends is closed within the handshake time, and a
// match on another connection plays on meanwhile.
TEST_F(HttpTest, ASlowEndlessRequestIsClosedWhileAMatchPlaysOn) {
    serve(test_options(log));
    RemoteSeat a(server->port(), 51), b(server->port(), 52);
    seat_pair(a, b);
    HttpProbe slow;
    ASSERT_TRUE(slow.connect(server->port()));
    const std::string endless = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(100000, 'z');
    const int updates_before = a.brain.updates() + b.brain.updates();
    std::size_t sent = 0;
    bool closed = false;
    for (int round = 0; round < 20000 && !closed && sent < endless.size(); ++round) {
        closed = !slow.send(endless.substr(sent++, 1)) || log->contains("handshake not finished in time");
        play(a, b, 1);
    }
    EXPECT_TRUE(closed) << "sent " << sent << " bytes\n" << log->all();
    EXPECT_TRUE(slow.ended(5000ms));
    EXPECT_TRUE(wait_until([&] { return log->contains("handshake not finished in time"); })) << log->all();
    EXPECT_TRUE(play(a, b, 20000));
    EXPECT_GT(a.brain.updates() + b.brain.updates(), updates_before);
}

// A kept-alive connection that asks now and then holds its slot for the connection's lifetime at
// most, and one that falls silent for the idle time between requests, whatever the time a first
// request may take.
TEST_F(HttpTest, AKeptAliveConnectionEndsWhenIdleOrAtItsLifetime) {
    auto options = test_options(log);
    options.handshake_timeout = 10s;
    options.http_idle_timeout = 300ms;
    options.http_lifetime = 1500ms;
    serve(options);

    HttpProbe steady;
    ASSERT_TRUE(steady.connect(server->port()));
    int answered = 0;
    // A request every 100 ms: well within the idle time, and past the lifetime long before the
    // rounds (or the hundred requests a connection may make) run out. The connection ends at its
    // lifetime: after an answer that says so, or while it waits for the next request.
    for (int round = 0; round < 60; ++round) {
        if (!steady.send(HttpProbe::get("/icon.svg"))) break;
        const auto response = steady.read();
        if (!response) break;
        EXPECT_EQ(response->body(), "<svg/>");
        ++answered;
        if (!response->keep_alive()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(steady.ended(5000ms));
    EXPECT_GT(answered, 0);
    EXPECT_LT(answered, 60) << "the connection outlived its lifetime";

    HttpProbe silent;
    ASSERT_TRUE(silent.connect(server->port()));
    ASSERT_TRUE(silent.send(HttpProbe::get("/icon.svg")));
    const auto first = silent.read();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->keep_alive());
    // Well short of the 10 s a first request may take.
    EXPECT_TRUE(silent.ended(5000ms));
    EXPECT_TRUE(wait_until([&] { return server->connection_count() == 0; }));

    // A client that resets its connection once it has its answer (a proxy's health check does,
    // once a second) ends it as one that closes does: without a log line.
    HttpProbe checker;
    ASSERT_TRUE(checker.connect(server->port()));
    ASSERT_TRUE(checker.send(HttpProbe::get("/icon.svg")));
    ASSERT_TRUE(checker.read());
    checker.reset();
    EXPECT_TRUE(wait_until([&] { return server->connection_count() == 0; }));
    EXPECT_FALSE(log->contains("closed mid-request")) << log->all();
}

// Pipelined requests on one connection are answered up to the bound, the last with
// "Connection: close", and a match on another connection plays on meanwhile.
TEST_F(HttpTest, AFloodOfPipelinedRequestsIsBoundedPerConnection) {
    auto options = test_options(log);
    options.max_requests_per_connection = 25;
    serve(options);
    RemoteSeat a(server->port(), 61), b(server->port(), 62);
    seat_pair(a, b);
    HttpProbe flood;
    ASSERT_TRUE(flood.connect(server->port()));
    std::string burst;
    for (int i = 0; i < 200; ++i) burst += HttpProbe::get("/app-0123abcd.js");
    flood.send(burst);
    int answered = 0;
    bool closing = false;
    while (auto response = flood.read()) {
        EXPECT_EQ(response->body(), SCRIPT);
        ++answered;
        closing = !response->keep_alive();
        play(a, b, 1);
    }
    EXPECT_EQ(answered, 25);
    EXPECT_TRUE(closing) << "the last answer says the connection closes";
    EXPECT_TRUE(play(a, b, 20000));
}

TEST(WebFilesTest, NeverReadsRecordsOrFilesLinkedFromOutsideTheFolder) {
    TempFolder folder;
    TempFolder outside;
    outside.write("secret.txt", "not for the web");
    outside.write("dir/also.txt", "nor this");
    folder.write("inside.txt", "served");
    folder.write("sub/deeper.txt", "served too");
    folder.write("K7M2Q9XP-1.rec", "seed");
    folder.write("data/K7M2Q9XP.seats", "tokens");
    folder.write("journal-3.log", "journal");
    folder.write("journal.log", "a page's own log");
    fs::create_symlink(folder.path / "inside.txt", folder.path / "link-in.txt");
    fs::create_symlink("sub/deeper.txt", folder.path / "relative-in.txt");
    fs::create_symlink(outside.path / "secret.txt", folder.path / "link-out.txt");
    fs::create_symlink("../" + outside.path.filename().string() + "/secret.txt", folder.path / "up-out.txt");
    fs::create_symlink(outside.path / "dir", folder.path / "dir-out");
    fs::create_symlink(folder.path / "missing.txt", folder.path / "dangling.txt");
    WebFiles files;
    files.add_folder(folder.path, "/");
    const std::pair<const char*, const char*> cases[] = {
        {"/inside.txt", "served"},          {"/link-in.txt", "served"},
        {"/relative-in.txt", "served too"}, {"/journal.log", "a page's own log"},
        {"/K7M2Q9XP-1.rec", nullptr},       {"/data/K7M2Q9XP.seats", nullptr},
        {"/journal-3.log", nullptr},        {"/link-out.txt", nullptr},
        {"/up-out.txt", nullptr},           {"/dir-out/also.txt", nullptr},
        {"/dangling.txt", nullptr},
    };
    for (const auto& [path, body] : cases) {
        const auto file = files.find(path);
        if (body == nullptr) {
            EXPECT_EQ(file, nullptr) << path;
        } else {
            ASSERT_NE(file, nullptr) << path;
            EXPECT_EQ(*file->body, body) << path;
        }
    }
}

// The server does not start when its records would lie in a folder it serves, or a served folder
// in its records, however the paths are written.
TEST(WebFilesTest, AServerWhoseDataAndServedFoldersNestDoesNotStart) {
    TempFolder root;
    fs::create_directories(root.path / "web/data");
    fs::create_directories(root.path / "assets");
    fs::create_directories(root.path / "records");
    fs::create_symlink(root.path / "web", root.path / "web-link");
    struct Case {
        std::string what;
        fs::path data, web, assets;
        bool starts;
    };
    const Case cases[] = {
        {"apart", root.path / "records", root.path / "web", root.path / "assets", true},
        {"data inside the web folder", root.path / "web/data", root.path / "web", root.path / "assets",
         false},
        {"data inside it, not made yet", root.path / "web/new", root.path / "web", "", false},
        {"data is the web folder", root.path / "web", root.path / "web", "", false},
        {"data through a link and dots", root.path / "web-link/../web-link/data", root.path / "web", "",
         false},
        {"the web folder inside the data", root.path, root.path / "web", "", false},
        {"the asset pack inside the data", root.path, "", root.path / "assets", false},
        {"a sibling with a longer name", root.path / "web/data", root.path / "we", root.path / "web/dat",
         true},
    };
    for (const auto& c : cases) {
        ServerOptions options;
        options.bind_address = "127.0.0.1";
        options.lobby.data_dir = c.data.string();
        options.web_dir = c.web;
        options.assets_dir = c.assets;
        options.log = [](const std::string&) {};
        WebSocketServer server(std::move(options));
        EXPECT_EQ(server.start(0), c.starts) << c.what << ": " << server.error();
        if (!c.starts) {
            EXPECT_NE(server.error().find("data folder"), std::string::npos) << server.error();
        }
        server.stop();
    }
}

TEST(WebFilesTest, ReadsAFolderWithinItsBoundsAndPairsTheGzipForms) {
    TempFolder folder;
    folder.write("index.html", "<p>");
    folder.write("index.html.gz", "gz");
    folder.write("lone.txt.gz", "only packed");
    folder.write("big.png", std::string(600, 'x'));
    folder.write("sub/a.css", std::string(300, 'y'));
    folder.write("sub/b.css", std::string(300, 'y'));
    folder.write(".git/config", "no");
    WebFiles files;
    files.max_file_bytes = 500;
    files.max_total_bytes = 400 + 3;
    files.add_folder(folder.path, "/");
    ASSERT_NE(files.find("/index.html"), nullptr);
    ASSERT_NE(files.find("/index.html")->gzip, nullptr);
    EXPECT_EQ(*files.find("/index.html")->gzip, "gz");
    EXPECT_EQ(files.find("/index.html.gz"), nullptr);
    EXPECT_EQ(files.find("/.git/config"), nullptr);
    EXPECT_EQ(files.find("/big.png"), nullptr) << "over the file bound";
    // Of the two 300-byte files only one fits beside the others within the total.
    EXPECT_NE((files.find("/sub/a.css") != nullptr) + (files.find("/sub/b.css") != nullptr), 2);
    EXPECT_LE(files.total_bytes(), files.max_total_bytes);
    EXPECT_GE(files.warnings().size(), 2u);
    const auto lone = files.find("/lone.txt.gz");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->content_type, "application/gzip");
    EXPECT_NE(files.add_folder(folder.path / "none", "/").find("is not a folder"), std::string::npos);
}

}  // namespace
