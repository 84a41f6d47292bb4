// The HTTP client against the loopback fakes: what goes on the wire, how each kind of failure
// is reported, the body cap, and the way through a CONNECT proxy with a throwaway CA.

#include "src/online/http_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fakes/connect_proxy.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/scoped_env.hpp"
#include "tests/fakes/test_ca.hpp"
#include "tests/fakes/unanswered_port.hpp"

namespace varnel::http {

// Names a limit in a failed expectation; found by argument lookup, so it
// stays outside the unnamed namespace.
void PrintTo(TimeLimit limit, std::ostream* out) {
    *out << (limit == TimeLimit::None ? "None" : limit == TimeLimit::Connect ? "Connect" : "Whole");
}

namespace {

using fakes::FakeServer;
using fakes::Reply;
using fakes::ScopedEnv;
using namespace std::chrono_literals;

// No proxy or trust variable of the machine running the tests may leak into them.
class HttpClientTest : public ::testing::Test {
  protected:
    // The loop runs in the constructor body, after env_ and server_ are built but before any test
    // body calls fetch. This way every request sees a clean environment, and the derived fixture's
    // own settings are applied on top of it.
    HttpClientTest() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
              "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
            env_.unset(name);
        }
    }

    // env_ is protected so that HttpsThroughProxyTest and individual tests can set or unset
    // variables through it on top of this clean state.
    ScopedEnv env_;
    FakeServer server_;
};

// Builds a POST from just a URL and a body. Every other Request field keeps its default, so
// timeouts and the body limit are the client's own.
Request post(std::string url, std::string body) {
    Request request;
    request.method = Method::Post;
    request.url = std::move(url);
    request.body = std::move(body);
    return request;
}

TEST_F(HttpClientTest, PostSendsTheBodyByteForByteWithNoHeadersOfItsOwn) {
    // Over 1 MiB, where libcurl would otherwise add "Expect: 100-continue"; a NUL and
    // non-ASCII bytes must pass unchanged.
    std::string body(1536 * 1024, 'x');
    // The 6-byte literal needs its explicit length because its embedded NUL would otherwise end
    // it. Six bytes plus "\n" replace exactly 7, so the body stays 1536 * 1024 = 1572864 bytes.
    body.replace(0, 7, std::string("{\0\xC3\xA9\xFF}", 6) + "\n");
    server_.set_default({.status = 201, .body = "made"});

    // The escaped "%2B" in the query must reach the server as written, neither decoded nor escaped
    // again.
    auto response = fetch(post(server_.url("/up?a=1&b=%2B"), body));

    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "made");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/up?a=1&b=%2B");
    EXPECT_EQ(requests[0].body, body);
    // libcurl adds a form Content-Type to a POST body unless the client suppresses it, so this
    // checks that the bytes go out unlabelled.
    EXPECT_FALSE(requests[0].has_header("Content-Type"));
    EXPECT_FALSE(requests[0].has_header("Expect"));
}

TEST_F(HttpClientTest, EmptyPostBodyIsSentAsLengthZero) {
    auto response = fetch(post(server_.url("/"), ""));
    ASSERT_TRUE(response.ok()) << response.error();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // An explicit "0" shows that the empty body is still framed as a POST with a length, rather
    // than being sent with no length header at all.
    EXPECT_EQ(requests[0].header("Content-Length"), "0");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(HttpClientTest, AnyStatusIsAResponseAndRedirectsAreNotFollowed) {
    server_.route("", "/moved", Reply{.status = 302, .headers = {{"Location", "/elsewhere"}}});
    server_.route("", "/broken", Reply{.status = 500, .body = "oops"});

    auto moved = fetch({.url = server_.url("/moved")});
    auto broken = fetch({.url = server_.url("/broken")});

    ASSERT_TRUE(moved.ok() && broken.ok());
    EXPECT_EQ(moved->status, 302);
    // Asking for "location" finds the "Location" header the server sent, so header lookup ignores
    // case.
    EXPECT_EQ(moved->header("location"), "/elsewhere");
    EXPECT_EQ(broken->status, 500);
    EXPECT_EQ(broken->body, "oops");
    // A followed redirect would have been a third request, to /elsewhere.
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(HttpClientTest, FailuresBeforeTheHeadersAreErrorsAfterThemABrokenBody) {
    server_.route("", "/drop", Reply{.mode = Reply::Mode::Drop});
    server_.route("", "/stall", Reply{.mode = Reply::Mode::Stall});
    server_.route("", "/half", Reply{.body = "0123456789", .mode = Reply::Mode::BreakOffBody});

    // Fragments such as "onnect" and "imed out" drop their first letter so that either
    // capitalisation matches. The empty fragment matches any message, since find("") is 0, so the
    // malformed URL case only requires failure; port 99999 is above 65535.
    struct Case {
        std::string url;
        std::string error_part;
        std::string why;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/", "onnect",
         "nothing listens"},
        {server_.url("/drop"), "Empty reply", "closed without a byte"},
        {server_.url("/stall"), "imed out", "no answer within the time-out"},
        {"ftp://127.0.0.1/file", "not supported", "only http and https"},
        {"file:///etc/hostname", "not supported", "only http and https"},
        {"http://127.0.0.1:99999/", "", "malformed URL"},
    };
    for (const Case& c : cases) {
        // The 300 ms whole-exchange limit keeps the stalled case short.
        auto response = fetch({.url = c.url, .timeout = 300ms});
        ASSERT_FALSE(response.ok()) << c.why;
        EXPECT_NE(response.error().find(c.error_part), std::string::npos)
            << c.why << ": " << response.error();
    }

    // Here the status and headers arrive before the connection breaks. The result is a response
    // with the five bytes received and body_error set, not a failed fetch.
    auto half = fetch({.url = server_.url("/half")});
    ASSERT_TRUE(half.ok()) << half.error();
    EXPECT_EQ(half->status, 200);
    EXPECT_EQ(half->body, "01234");
    EXPECT_TRUE(half->body_error.has_value());
}

TEST_F(HttpClientTest, SmallGetCapsTheBodyEvenWithoutALength) {
    // A chunked reply carries no Content-Length, so the cap must count bytes as they arrive. The
    // route serves exactly kSmallBodyLimit bytes, which still passes.
    server_.route("", "/exact", Reply{.body = std::string(kSmallBodyLimit, 'a'), .chunked = true});
    server_.route("", "/over",
                  Reply{.body = std::string(kSmallBodyLimit + 1, 'a'), .chunked = true});
    // The same overflow with a declared Content-Length, which the client could refuse before
    // reading.
    server_.route("", "/over-length", Reply{.body = std::string(kSmallBodyLimit + 1, 'a')});

    auto exact = get_small(server_.url("/exact"));
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->size(), kSmallBodyLimit);
    for (const char* path : {"/over", "/over-length"}) {
        auto over = get_small(server_.url(path));
        ASSERT_FALSE(over.ok()) << path;
        // The message fixes kSmallBodyLimit at 10485760 bytes, 10 * 1024 * 1024.
        EXPECT_EQ(over.error(), "response body exceeds the limit of 10485760 bytes");
    }
}

// A server that streams without end must not fill the process: every request
// stops at its body limit, the default one included, blocking or not.
TEST_F(HttpClientTest, EveryRequestStopsAtItsBodyLimit) {
    // Both routes are chunked, so only the count of bytes received can stop them.
    server_.route("", "/exact",
                  Reply{.body = std::string(kDefaultBodyLimit, 'a'), .chunked = true});
    server_.route("", "/over",
                  Reply{.body = std::string(kDefaultBodyLimit + 1, 'a'), .chunked = true});
    auto exact = fetch({.url = server_.url("/exact")});
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->body.size(), kDefaultBodyLimit);
    // kDefaultBodyLimit is therefore 1048576 bytes, and a request that sets no body_limit stops
    // one byte past it.
    const std::string over = "response body exceeds the limit of 1048576 bytes";
    auto blocking = fetch({.url = server_.url("/over")});
    ASSERT_FALSE(blocking.ok());
    EXPECT_EQ(blocking.error(), over);
    // The background path must apply the same cap and report it with the same message.
    auto in_background = fetch_async({.url = server_.url("/over")}).get();
    ASSERT_FALSE(in_background.ok());
    EXPECT_EQ(in_background.error(), over);
    // Raising body_limit by one byte lets the same reply through, showing that the limit is per
    // request.
    auto larger = fetch({.url = server_.url("/over"), .body_limit = kDefaultBodyLimit + 1});
    EXPECT_TRUE(larger.ok()) << "a request that expects more says so";
}

TEST_F(HttpClientTest, SmallGetFailsFromStatus400) {
    struct Case {
        int status;
        bool ok;
        std::string error;
    } cases[] = {
        {200, true, ""},
        {399, true, ""},
        {400, false, "HTTP status 400 Bad Request"},
        {503, false, "HTTP status 503 Service Unavailable"},
    };
    for (const Case& c : cases) {
        // The default reply is replaced on each pass, so each get_small sees only that case's
        // status.
        server_.set_default({.status = c.status, .body = "b"});
        auto body = get_small(server_.url("/"));
        EXPECT_EQ(body.ok(), c.ok) << c.status;
        // The guard keeps error() from being read on a success when the ok expectation above has
        // already failed.
        if (!c.ok && !body.ok()) {
            EXPECT_EQ(body.error(), c.error);
        }
    }
}

TEST_F(HttpClientTest, AsyncRequestsDoNotWaitForTheServer) {
    // The server answers only when told to. A caller that waited for it would still be in
    // its first call once the client's own time-out ended that exchange.
    server_.set_default({.body = "late", .mode = Reply::Mode::Hold});
    auto first = fetch_async({.url = server_.url("/1")});
    auto second = fetch_async({.url = server_.url("/2")});

    // Both are in flight at once: both reach the server before either is answered.
    EXPECT_EQ(server_.wait_for_requests(2, 60s).size(), 2u);
    // wait_for(0ms) checks readiness without blocking. Both futures must still be pending while
    // the server holds its replies.
    EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout);
    // Releasing the held requests is what lets both get() calls below return.
    server_.release_held();
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->body, "late");
    EXPECT_EQ(b->body, "late");
}

// Which limit ended an exchange is told by where it stood, not by a clock: connecting (to a
// port whose handshake is never answered) or waiting for the reply of a stalled server.
TEST_F(HttpClientTest, ATimeOutNamesTheLimitThatEndedTheExchange) {
    // UnansweredPort never completes the handshake, so only a limit can end those exchanges.
    fakes::UnansweredPort unanswered;
    Reply stall;
    stall.mode = Reply::Mode::Stall;
    server_.set_default(stall);
    const std::string stalled = server_.url("/");
    // Nothing listens on this port, so it is refused at once and no limit is reached: None.
    const std::string refused = "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port());
    struct Case {
        std::string url;
        std::chrono::milliseconds connect_timeout;
        std::chrono::milliseconds timeout;
        TimeLimit ended_by;
        const char* why;
    } cases[] = {
        {unanswered.url(), 300ms, 60s, TimeLimit::Connect, "connecting, the connect limit"},
        {unanswered.url(), 300ms, 300ms, TimeLimit::Connect, "connecting, both limits alike"},
        {unanswered.url(), 60s, 300ms, TimeLimit::Whole, "connecting, the shorter whole limit"},
        {stalled, 60s, 300ms, TimeLimit::Whole, "connected, the whole limit"},
        // Long enough for a loopback connection on a loaded machine.
        {stalled, 2s, 2500ms, TimeLimit::Whole, "connected: the connect limit no longer counts"},
        {refused, 300ms, 300ms, TimeLimit::None, "refused"},
    };
    // In the cases, the connect limit ends an exchange only while it is still connecting. Where
    // the whole limit is shorter, it ends the exchange first. Once a connection is made, only the
    // whole limit counts: the fifth case stalls past 2 s of connect limit but is ended by the 2500
    // ms whole limit.
    for (const Case& c : cases) {
        const Request request{
            .url = c.url, .connect_timeout = c.connect_timeout, .timeout = c.timeout};
        // Each case runs both blocking and in the background, and both paths must name the same
        // limit.
        for (const Fetched& fetched : {fetch(request), fetch_async(request).get()}) {
            ASSERT_FALSE(fetched.ok()) << c.why;
            EXPECT_EQ(fetched.ended_by(), c.ended_by) << c.why << ": " << fetched.error();
        }
    }
    // Lets the stalled exchanges go before the fixture is torn down.
    server_.release_stalled();
}

TEST_F(HttpClientTest, AsyncFailureReachesTheCallback) {
    // The closed port fails fast, and the 10 s bound only guards a hung run.
    auto response =
        fetch_async({.url = "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port())});
    ASSERT_EQ(response.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(response.get().ok());
}

// The real endpoints' https:// URLs reach the fakes through HTTPS_PROXY, trusting only the
// throwaway CA named by SSL_CERT_FILE.
class HttpsThroughProxyTest : public HttpClientTest {
  protected:
    HttpsThroughProxyTest() {
        // The CA file is written before SSL_CERT_FILE names it.
        ca_.write_ca_file(ca_file_);
        // set returns the ScopedEnv, so the two settings chain.
        env_.set("HTTPS_PROXY", proxy_.url()).set("SSL_CERT_FILE", ca_file_.string());
    }
    // Removes the temporary CA file so runs do not leave it behind.
    ~HttpsThroughProxyTest() override { std::filesystem::remove(ca_file_); }

    // hosts_ must stay declared above ca_ and proxy_. Members are built in declaration order, and
    // both are built from it. proxy_ also needs server_, which the base class builds first.
    std::vector<std::string> hosts_{"telemetry.varnel.example", "plain.varnel.example"};
    fakes::TestCa ca_{hosts_};
    // The process id in the name keeps test processes running in parallel from sharing one CA
    // file.
    std::filesystem::path ca_file_ = std::filesystem::temp_directory_path() /
                                     ("varnel-ca-" + std::to_string(::getpid()) + ".pem");
    fakes::ConnectProxy proxy_{hosts_, ca_, server_.port()};
};

TEST_F(HttpsThroughProxyTest, ReachesTheFakeByItsRealName) {
    // The route is keyed by host, so it matches only when the Host header carries the real name.
    server_.route("telemetry.varnel.example", "/", Reply{.body = "secure"});

    auto response = fetch(post("https://telemetry.varnel.example/?event_type=X&os=linux", "{}"));

    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->body, "secure");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host(), "telemetry.varnel.example");
    EXPECT_EQ(requests[0].target, "/?event_type=X&os=linux");
    EXPECT_EQ(requests[0].body, "{}");
    // The proxy saw one CONNECT, to port 443 of the real name, and relayed it to the fake.
    EXPECT_EQ(proxy_.relayed(), std::vector<std::string>{"telemetry.varnel.example:443"});
}

TEST_F(HttpsThroughProxyTest, LowerCaseVariablesWinAndAsyncUsesTheSameRoute) {
    // HTTPS_PROXY points at port 1, where nothing should answer. Success therefore shows the
    // lower-case https_proxy was used.
    env_.set("https_proxy", proxy_.url()).set("HTTPS_PROXY", "http://127.0.0.1:1");
    auto response = fetch_async({.url = "https://telemetry.varnel.example/"}).get();
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(proxy_.relayed().size(), 1u);
}

TEST_F(HttpsThroughProxyTest, AnUntrustedCertificateIsRefused) {
    // With no CA file and a trust directory that does not exist, the fake's certificate has no
    // trusted issuer. The handshake fails before any request reaches the server.
    env_.unset("SSL_CERT_FILE").set("SSL_CERT_DIR", "/nonexistent");
    auto response = fetch({.url = "https://telemetry.varnel.example/"});
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpsThroughProxyTest, HostsOutsideTheFakesAreRefusedByTheProxy) {
    // elsewhere.example is not in hosts_, so the proxy refuses the tunnel and records the target.
    auto response = fetch({.url = "https://elsewhere.example/"});
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(proxy_.refused(), std::vector<std::string>{"elsewhere.example:443"});
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpsThroughProxyTest, UpperCaseHttpProxyIsHonouredAndNoProxyBypassesIt) {
    env_.set("HTTP_PROXY", proxy_.url());
    auto plain = fetch({.url = "http://plain.varnel.example/path?q=1"});
    ASSERT_TRUE(plain.ok()) << plain.error();
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target, "/path?q=1");
    EXPECT_EQ(server_.requests()[0].host(), "plain.varnel.example");

    // NO_PROXY sends the loopback URL straight to the server. relayed() therefore still holds only
    // the earlier port-80 entry.
    env_.set("NO_PROXY", "127.0.0.1");
    auto direct = fetch({.url = server_.url("/direct")});
    ASSERT_TRUE(direct.ok()) << direct.error();
    EXPECT_EQ(proxy_.relayed(), std::vector<std::string>{"plain.varnel.example:80"});
}

// A charset named in Content-Type selects the decoding, and UTF-8 is used when none is named.
// Invalid or truncated sequences and surrogates become the replacement character, while a valid
// four-byte sequence is kept.
TEST(HttpResponseTest, TextDecodesByTheNamedCharset) {
    struct Case {
        std::string content_type;
        std::string body;
        std::string text;
        std::string why;
    } cases[] = {
        {"", "caf\xC3\xA9", "caf\xC3\xA9", "UTF-8 when no charset is named"},
        {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9", "Latin-1 widened"},
        {"text/plain; charset=\"utf-8\"",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "bad byte replaced"},
        {"", "\xE2\x82", "\xEF\xBF\xBD", "truncated sequence replaced"},
        {"", "\xED\xA0\x80", "\xEF\xBF\xBD", "surrogate replaced"},
        {"", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "four-byte sequence kept"},
    };
    for (const Case& c : cases) {
        Response response;
        // The empty Content-Type cases still send the header, just with no charset in it.
        response.headers = {{"Content-Type", c.content_type}};
        response.body = c.body;
        EXPECT_EQ(response.text(), c.text) << c.why;
    }
}

TEST(HttpStatusTest, StatusTextUsesTheStandardPhrase) {
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(502), "502 Bad Gateway");
    // 599 has no standard phrase, so only the number is given.
    EXPECT_EQ(status_text(599), "599");
}

}  // namespace
}  // namespace varnel::http
