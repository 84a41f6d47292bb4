// The local sign-in server over real HTTP on an ephemeral port: one table of
// requests in order, each with the answer, the pending token after it and the
// events it sent; the browser's headers that refuse a callback; connections
// held by another user; the log lines, a port that cannot be bound, and
// requests beyond the limits.

#include "src/online/sign_in_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "src/base/endpoints.hpp"
#include "src/commands/sign_in_commands.hpp"
#include "src/online/loopback_http_server.hpp"
#include "src/online/pending_token.hpp"
#include "src/tests/base/log_capture.hpp"
#include "src/tests/child_answer.hpp"
#include "src/tests/online/recording_app.hpp"

namespace varnel {
namespace {

constexpr const char* kPlain = "text/plain; charset=UTF-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// A connected TCP socket to the loopback address of `family`, closed with it.
class RawConnection {
  public:
    RawConnection(int family, std::uint16_t port) : fd_(::socket(family, SOCK_STREAM, 0)) {
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(address);
            in = {AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
            length = sizeof in;
        } else {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(port);
            in6.sin6_addr = in6addr_loopback;
            length = sizeof in6;
        }
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Whether all of `bytes` went out: a client whose connection the server
    // resets while it still sends fails here, before it reads any answer.
    bool send(std::string_view bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes, waiting at most `limit`.
    std::string receive_all(std::chrono::seconds limit = std::chrono::seconds(20)) const {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        for (;;) {
            pollfd entry{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return text + "<still open>";
            }
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return text;
            text.append(buffer, static_cast<size_t>(got));
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

bool has_ipv6_loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&in6), sizeof in6) == 0;
    ::close(fd);
    return bound;
}

class SignInServerTest : public ::testing::Test {
  protected:
    SignInServerTest() {
        pending_token::end_sign_in();
        LogCapture::instance().clear();
        auto bound = SignInServer::bind(0, app_);
        EXPECT_TRUE(bound) << bound.error();
        server_ = std::move(*bound);
        server_->start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_url_encode(false);
    }

    std::string own_host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

    RecordingApp app_;
    std::unique_ptr<SignInServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(SignInServerTest, RequestsInOrder) {
    const std::string poll_origin = "https://" + std::string(endpoints::kWebsiteHost);
    const std::string localhost = "localhost:" + std::to_string(server_->port());
    struct Row {
        std::string method;  // "open": the page starts a sign-in instead of a request
        std::string target;
        std::string host;  // empty: 127.0.0.1 with the server's port
        int status;
        std::string body;
        std::string content_type;
        std::string allowed_origin;
        std::optional<std::string> emitted;  // the token sent as "auth-callback", if any
        std::optional<std::string> take_after = {};  // poll_auth_token after the request
    };
    const std::string page(kSignedInPage);
    const Row rows[] = {
        // no sign-in started here: a web page cannot sign the user in
        {"GET", "/auth?token=forged", "", 404, "Not found", kPlain, "*", {}},
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}},
        {"open"},
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}},
        {"GET", "/auth?token=abc0.def0.ghi0&state=1", "", 200, page, kHtml, "*", "abc0.def0.ghi0"},
        // the first token ended the sign-in: a forged one after it replaces nothing
        {"GET", "/auth?token=second", localhost, 404, "Not found", kPlain, "*", {}},
        // "/poll" tells that a token waits, never which: only the page takes it
        {"GET", "/poll", "", 200, "", kPlain, poll_origin, {}},
        {"GET", "/poll", localhost, 200, "", kPlain, poll_origin, {}, "abc0.def0.ghi0"},
        {"GET", "/poll", localhost, 204, "", kPlain, poll_origin, {}},
        {"GET", "/auth?token=late", "", 404, "Not found", kPlain, "*", {}},
        {"open"},
        // not a signed token's form: refused, and the sign-in goes on
        {"GET", "/auth?token=", "", 400, "Malformed token", kPlain, "*", {}},
        {"GET", "/auth?token=a%20b.cccc.dddd", "", 400, "Malformed token", kPlain, "*", {}},
        {"GET", "/auth?token=abc0.def0&x=.ghi0", "", 400, "Malformed token", kPlain, "*", {}},
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}},
        {"GET", "/auth?x=1", "", 400, "Missing token", kPlain, "*", {}},
        {"GET", "/auth?mytoken=zz00.zz00.zz00", "", 200, page, kHtml, "*", "zz00.zz00.zz00",
         "zz00.zz00.zz00"},
        {"open"},
        {"GET", "/authorize?token=qqqq.qqqq.qqqq&token=r", "", 200, page, kHtml, "*",
         "qqqq.qqqq.qqqq", "qqqq.qqqq.qqqq"},
        {"open"},
        {"GET", "/auth?token=aaaa.bbbb.cccctoken=c", "", 200, page, kHtml, "*", "aaaa.bbbb.cccc"},
        {"POST", "/auth?token=posted", "", 404, "Not found", kPlain, "*", {}},
        {"GET", "/poll/", "", 404, "Not found", kPlain, "*", {}},
        {"GET", "/poll?x", "", 404, "Not found", kPlain, "*", {}},
        {"GET", "/other", "", 404, "Not found", kPlain, "*", {}},
        {"GET", "/auth?token=evil", "rebound.example:" + std::to_string(server_->port()), 404,
         "Not found", kPlain, "*", {}},
        {"GET", "/poll", "rebound.example", 404, "Not found", kPlain, "*", {}},
        {"GET", "/poll", "127.0.0.1", 404, "Not found", kPlain, "*", {}, "aaaa.bbbb.cccc"},
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}},
    };
    for (const Row& row : rows) {
        if (row.method == "open") {
            pending_token::open_sign_in();
            continue;
        }
        SCOPED_TRACE(row.method + " " + row.target + " Host " + row.host);
        app_.clear();
        const httplib::Headers headers{{"Host", row.host.empty() ? own_host() : row.host}};
        const auto response = row.method == "GET"
                                  ? client_->Get(row.target.c_str(), headers)
                                  : client_->Post(row.target.c_str(), headers, "x", "text/plain");
        ASSERT_TRUE(response) << httplib::to_string(response.error());
        EXPECT_EQ(response->status, row.status);
        EXPECT_EQ(response->body, row.body);
        EXPECT_EQ(response->get_header_value("Content-Type"), row.content_type);
        EXPECT_EQ(response->get_header_value("Access-Control-Allow-Origin"), row.allowed_origin);
        EXPECT_TRUE(response->has_header("Date"));
        const auto events = app_.events();
        if (row.emitted) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], (RecordingApp::Event{"main", "auth-callback",
                                                      nlohmann::json(*row.emitted).dump()}));
        } else {
            EXPECT_TRUE(events.empty());
        }
        if (row.take_after) {
            EXPECT_EQ(poll_auth_token(), *row.take_after);
        }
    }
    EXPECT_EQ(kSignedInPage.size(), 174u);
}

// What a browser tells about a request to "/auth": only a top-level navigation,
// from no foreign origin, may hand in a token; a refused one leaves the
// sign-in pending for the genuine callback.
TEST_F(SignInServerTest, OnlyANavigationHandsInAToken) {
    const std::string website = "https://" + std::string(endpoints::kWebsiteHost);
    const std::pair<std::string, std::string> navigation[] = {{"Sec-Fetch-Dest", "document"},
                                                              {"Sec-Fetch-Mode", "navigate"}};
    struct Row {
        httplib::Headers headers;
        bool accepted;
        std::string why;
    };
    const Row rows[] = {
        {{}, true, "a client that sends none of these headers"},
        {{navigation[0], navigation[1], {"Sec-Fetch-Site", "cross-site"}}, true,
         "the web site's redirect"},
        {{navigation[0], navigation[1], {"Origin", website}}, true, "the web site's own origin"},
        {{{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "cors"}}, false, "a fetch"},
        {{{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "no-cors"}}, false, "a no-cors fetch"},
        {{{"Sec-Fetch-Dest", "image"}, {"Sec-Fetch-Mode", "no-cors"}}, false, "an image"},
        {{{"Sec-Fetch-Dest", "iframe"}, navigation[1]}, false, "a frame's navigation"},
        {{navigation[0], {"Sec-Fetch-Mode", "cors"}}, false, "a document fetched, not navigated"},
        {{{"Sec-Fetch-Mode", "no-cors"}}, false, "a mode alone"},
        {{{"Sec-Fetch-Dest", "script"}}, false, "a destination alone"},
        {{navigation[0], navigation[1], {"Sec-Fetch-Dest", "empty"}}, false,
         "a second destination"},
        {{{"Origin", "https://evil.example"}}, false, "another origin"},
        {{navigation[0], navigation[1], {"Origin", "https://evil.example"}}, false,
         "another origin's navigation"},
        {{{"Origin", "null"}}, false, "an opaque origin"},
        {{{"Origin", website + ".evil.example"}}, false, "a name that starts like the site's"},
        {{{"Origin", "http://" + std::string(endpoints::kWebsiteHost)}}, false,
         "the site's name without TLS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        pending_token::open_sign_in();
        app_.clear();
        httplib::Headers headers = row.headers;
        headers.emplace("Host", own_host());
        const auto response = client_->Get("/auth?token=handedIn.body.sign", headers);
        ASSERT_TRUE(response) << httplib::to_string(response.error());
        EXPECT_EQ(response->status, row.accepted ? 200 : 404);
        EXPECT_EQ(app_.events().size(), row.accepted ? 1u : 0u);
        EXPECT_EQ(pending_token::sign_in_pending(), !row.accepted);
        EXPECT_EQ(poll_auth_token(), row.accepted ? std::optional<std::string>("handedIn.body.sign")
                                                  : std::nullopt);
    }
    pending_token::end_sign_in();
}

constexpr uid_t kNobody = 65534;
constexpr std::string_view kAnotherUserRefused =
    "🚫 Refused a request: a connection of another user (uid 65534); such connections are "
    "refused from now on without a line";

// Makes this process (a forked child) the user "nobody"; only system calls.
bool become_nobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

long open_descriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
}

// Whether `condition` came true within a generous bound, looked at every 10 ms.
bool comes_true(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A process that holds `count` connections to the server, sending nothing,
// and opens a new one whenever one closes, until it ends: of this user (a web
// page in the browser can do this), or of `user`.
class ConnectionHog {
  public:
    ConnectionHog(std::uint16_t port, int count, std::optional<uid_t> user) : pid_(::fork()) {
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (user && (*user != kNobody || !become_nobody())) ::_exit(2);
        hold(port, count);
    }
    ~ConnectionHog() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    // Only system calls: the child of a process with threads.
    [[noreturn]] static void hold(std::uint16_t port, int count) {
        pollfd held[64];
        const sockaddr_in server{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
        for (int i = 0; i < count; ++i) held[i] = {-1, POLLIN, 0};
        for (;;) {
            for (int i = 0; i < count; ++i) {
                if (held[i].fd >= 0) continue;
                held[i].fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                (void)::connect(held[i].fd, reinterpret_cast<const sockaddr*>(&server),
                                sizeof server);
            }
            ::poll(held, static_cast<nfds_t>(count), 10);
            for (int i = 0; i < count; ++i) {
                char byte;
                if (held[i].revents == 0) continue;
                const ssize_t got = ::recv(held[i].fd, &byte, 1, MSG_DONTWAIT);
                if (got < 0 && errno == EAGAIN) continue;
                ::close(held[i].fd);
                held[i].fd = -1;
            }
        }
    }

    pid_t pid_;
};

// Connections held and reopened by another user's program are closed as they
// come, holding no place; this user's take every place the server has. Either
// way the genuine callback still comes in, every time.
TEST_F(SignInServerTest, HeldConnectionsDoNotKeepOutACallback) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    constexpr long kPlaces = HttpLimits{}.max_connections;
    const long before = open_descriptors();
    client_->set_connection_timeout(std::chrono::seconds(2));
    client_->set_read_timeout(std::chrono::seconds(2));
    const httplib::Headers headers{{"Host", own_host()}};
    // another user's first: this user's would still be closing
    for (const std::optional<uid_t> user : {std::optional<uid_t>(kNobody), std::optional<uid_t>()}) {
        SCOPED_TRACE(user ? "another user" : "this user");
        const ConnectionHog hog(server_->port(), 40, user);
        if (user) {
            ASSERT_TRUE(LogCapture::instance().wait_for(
                LogCapture::literal(std::string(kAnotherUserRefused)), std::chrono::seconds(60)));
            // at most the one being refused, and the look-up of its owner
            EXPECT_LE(open_descriptors() - before, 2) << "another user's connections hold places";
        } else {
            ASSERT_TRUE(comes_true([&] { return open_descriptors() - before >= kPlaces; }))
                << "the server took " << open_descriptors() - before << " connections";
        }
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            pending_token::open_sign_in();
            const auto callback = client_->Get("/auth?token=genuineA.body.sign", headers);
            ASSERT_TRUE(callback) << httplib::to_string(callback.error());
            EXPECT_EQ(callback->status, 200);
            const auto poll = client_->Get("/poll", headers);
            ASSERT_TRUE(poll) << httplib::to_string(poll.error());
            EXPECT_EQ(poll->status, 200);
            EXPECT_EQ(poll_auth_token(), "genuineA.body.sign");
        }
    }
}

// Whatever another local user's program sends, over either family, is never
// read: it hands in no token and learns nothing of one, the sign-in stays
// pending for the genuine callback, and the log says so once.
TEST_F(SignInServerTest, AnotherUsersRequestsAreNotHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    std::vector<int> families{AF_INET};
    if (has_ipv6_loopback()) families.push_back(AF_INET6);
    const std::string navigation = "Sec-Fetch-Dest: document\r\nSec-Fetch-Mode: navigate\r\n";
    pending_token::open_sign_in();
    for (const int family : families) {
        for (const std::string& request :
             {"GET /auth?token=forgedAA.body.sign HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n",
              "GET /auth?token=forgedAA.body.sign HTTP/1.1\r\nHost: " + own_host() + "\r\n" +
                  navigation + "\r\n",
              "GET /poll HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n"}) {
            SCOPED_TRACE((family == AF_INET ? "127.0.0.1: " : "[::1]: ") +
                         request.substr(0, request.find(' ', 4)));
            const std::uint16_t port = server_->port();
            const std::string answer = testing_support::answer_of_child([&] {
                if (!become_nobody()) return std::string("could not become nobody");
                const RawConnection connection(family, port);
                if (!connection.connected()) return std::string("not connected");
                (void)connection.send(request);
                return connection.receive_all();
            });
            EXPECT_EQ(answer, "") << "closed unanswered";
        }
    }
    EXPECT_TRUE(pending_token::sign_in_pending());
    // this user's, on the same server, are heard
    const httplib::Headers headers{{"Host", own_host()}};
    EXPECT_EQ(client_->Get("/poll", headers)->status, 204);
    EXPECT_EQ(client_->Get("/auth?token=genuineA.body.sign", headers)->status, 200);
    EXPECT_EQ(poll_auth_token(), "genuineA.body.sign");
    const auto lines = LogCapture::instance().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.text == kAnotherUserRefused; }),
              1);
}

// Whose connection it was cannot be learnt once its client has closed its
// end: here a whole callback is sent and closed before the server starts, so
// that nobody holds the other end when the server looks it up. Such a
// connection is refused unread, as another user's is.
TEST(SignInServerOwner, AConnectionWhoseOwnerCannotBeLearntIsNotHeard) {
    pending_token::end_sign_in();
    LogCapture::instance().clear();
    RecordingApp app;
    auto bound = SignInServer::bind(0, app);
    ASSERT_TRUE(bound) << bound.error();
    SignInServer& server = **bound;
    pending_token::open_sign_in();
    {
        const RawConnection orphan(AF_INET, server.port());
        ASSERT_TRUE(orphan.connected());
        ASSERT_TRUE(orphan.send("GET /auth?token=orphanAA.body.sign HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(server.port()) + "\r\n\r\n"));
    }
    server.start();
    const auto refused = [] {
        const auto lines = LogCapture::instance().lines();
        return std::any_of(lines.begin(), lines.end(), [](const auto& line) {
            return line.text.starts_with(
                "🚫 Refused a request: a connection whose owner cannot be learnt");
        });
    };
    // One or the other comes once the server has taken the connection.
    EXPECT_TRUE(comes_true([&] { return refused() || !app.events().empty(); }));
    EXPECT_TRUE(refused());
    EXPECT_TRUE(app.events().empty());
    EXPECT_EQ(poll_auth_token(), std::nullopt);
    pending_token::end_sign_in();
}

TEST_F(SignInServerTest, ATokenIsHeldOnlyWhileItsSignInIsPending) {
    const httplib::Headers headers{{"Host", own_host()}};
    // a token that nobody collects is gone when the page stops polling
    pending_token::open_sign_in(std::chrono::milliseconds(300));
    ASSERT_EQ(client_->Get("/auth?token=unclaimd.body.sign", headers)->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(client_->Get("/poll", headers)->status, 204);
    EXPECT_EQ(poll_auth_token(), std::nullopt);
    EXPECT_EQ(client_->Get("/auth?token=after", headers)->status, 404);
    // a token that the page handed in (it came as the event) is no longer served
    pending_token::open_sign_in();
    ASSERT_EQ(client_->Get("/auth?token=delivred.body.sign", headers)->status, 200);
    pending_token::end_sign_in();
    EXPECT_EQ(client_->Get("/poll", headers)->status, 204);
    EXPECT_EQ(client_->Get("/auth?token=again", headers)->status, 404);
}

TEST_F(SignInServerTest, TheLogShowsThePathOnly) {
    pending_token::open_sign_in();
    for (const char* target : {"/auth?token=s3cr3t.t0k3n.v4lue", "/authtoken=s3cr3t.t0k3n.v4lue"}) {
        ASSERT_TRUE(client_->Get(target, {{"Host", own_host()}}));
    }
    ASSERT_TRUE(client_->Get("/poll", {{"Host", own_host()}}));
    const auto lines = LogCapture::instance().lines();
    std::vector<std::string> requests;
    for (const auto& line : lines) {
        EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;
        if (line.text.starts_with("📥")) {
            requests.push_back(line.text);
            EXPECT_EQ(line.target, "varnel::auth_server");
        }
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"📥 Received request: GET /auth",
                                                  "📥 Received request: GET /auth",
                                                  "📥 Received request: GET /poll"}));
}

TEST_F(SignInServerTest, ATakenPortIsReported) {
    const auto second = SignInServer::bind(server_->port(), app_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Failed to start auth server: Address already in use");
}

TEST_F(SignInServerTest, ServesBothLoopbackFamilies) {
    if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here: nobody can take [::1] either";
    pending_token::open_sign_in();
    const std::string request = "GET /auth?token=over.ipv6.sign HTTP/1.1\r\nHost: localhost:" +
                                std::to_string(server_->port()) + "\r\n\r\n";
    const RawConnection v6(AF_INET6, server_->port());
    ASSERT_TRUE(v6.connected());
    v6.send(request);
    EXPECT_TRUE(v6.receive_all().starts_with("HTTP/1.1 200 OK")) << "no answer on [::1]";
    EXPECT_EQ(poll_auth_token(), "over.ipv6.sign");
}

// Someone else holding [::1] on the port: the server does not start on
// 127.0.0.1 alone, where clients that try [::1] first would hand it the token.
TEST(SignInServerPort, ASquattedIpv6PortFailsTheStart) {
    if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    const int squatter = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(squatter, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&in6), sizeof in6), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    socklen_t length = sizeof in6;
    ::getsockname(squatter, reinterpret_cast<sockaddr*>(&in6), &length);
    RecordingApp app;
    const auto server = SignInServer::bind(ntohs(in6.sin6_port), app);
    ::close(squatter);
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "Failed to start auth server: Address already in use");
}

TEST_F(SignInServerTest, RequestsBeyondTheLimitsAreRefused) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
    std::string many_headers;
    for (int i = 0; i < 100; ++i) many_headers += "X-H" + std::to_string(i) + ": 1\r\n";
    std::string after_bare_line_ends;
    for (int i = 0; i < 500; ++i) after_bare_line_ends += "X-H" + std::to_string(i) + ": 1\r\n";
    // more than the socket buffers hold: the client still sends when the answer is ready
    const std::string megabytes(4 << 20, 'a');
    const std::string poll_origin = "https://" + std::string(endpoints::kWebsiteHost);
    struct Row {
        std::string request;
        std::string status_line;
        std::string why;
        std::string allowed_origin = "*";
    };
    const Row rows[] = {
        {"GET /poll HTTP/1.1\r\n" + host + "X-Long: " + megabytes, "HTTP/1.1 431",
         "a header line that never ends"},
        {"GET /poll HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431", "a head over 8 KiB"},
        {"GET /poll HTTP/1.1\r\n" + host + many_headers + "\r\n", "HTTP/1.1 431",
         "too many header lines"},
        // the library reads on past a bare "\n\n": so does the limit
        {"GET /poll HTTP/1.1\r\n" + host + "\n" + after_bare_line_ends + "\r\n", "HTTP/1.1 431",
         "header lines after a bare blank line"},
        {"GET /poll HTTP/1.1\r\nX-Bare: 1\n\n" + host + "\r\n", "HTTP/1.1 204",
         "a bare blank line that ends nothing", poll_origin},
        {"BREW /poll HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404", "an unknown method"},
        {"POST /auth?token=t HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\n",
         "HTTP/1.1 404", "a body over the limit"},
        {"POST /auth?token=t HTTP/1.1\r\n" + host + "Content-Length: " +
             std::to_string(megabytes.size()) + "\r\n\r\n" + megabytes,
         "HTTP/1.1 404", "a body over the limit, sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const RawConnection connection(AF_INET, server_->port());
        EXPECT_TRUE(connection.send(row.request)) << "reset while sending";
        const std::string answer = connection.receive_all();
        EXPECT_TRUE(answer.starts_with(row.status_line)) << answer.substr(0, 80);
        EXPECT_NE(answer.find("Access-Control-Allow-Origin: " + row.allowed_origin),
                  std::string::npos);
    }
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("📥 Received request: BREW /poll")));
    // the server still answers
    EXPECT_EQ(client_->Get("/poll", {{"Host", own_host()}})->status, 204);
}

// "Range" changes no answer: each is the answer to the same request without it.
TEST_F(SignInServerTest, RangesAreIgnored) {
    std::string many = "bytes=0-0";
    for (int i = 1; i < 1900; ++i) many += ",0-0";
    const auto without_date = [](const std::string& answer) {
        return std::regex_replace(answer, std::regex("\r\nDate: [^\r]*"), "");
    };
    struct Row {
        std::string target;
        std::string range;
    };
    const Row rows[] = {
        {"/other", "Range: " + many}, {"/poll", "Range: " + many},
        {"/auth?x=1", "range: " + many}, {"/other", "RANGE: bytes=0-3"},
        {"/poll", "Range: bytes=x"},  {"/auth?x=1", "Range: bytes=-2, 5-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target + " " + row.range.substr(0, 30));
        const std::string head = "GET " + row.target + " HTTP/1.1\r\nHost: " + own_host() + "\r\n";
        std::string answers[2];
        for (const bool with_range : {false, true}) {
            const RawConnection connection(AF_INET, server_->port());
            ASSERT_TRUE(connection.send(head + (with_range ? row.range + "\r\n" : "") + "\r\n"));
            answers[with_range] = without_date(connection.receive_all());
        }
        EXPECT_TRUE(answers[0].starts_with("HTTP/1.1 ")) << answers[0];
        EXPECT_EQ(answers[1], answers[0]);
    }
}

TEST_F(SignInServerTest, AStalledClientDoesNotHoldUpPoll) {
    // one byte every second: never idle long enough for a read time-out
    std::atomic<bool> done{false};
    const RawConnection stalled(AF_INET, server_->port());
    std::thread drip([&] {
        const std::string head = "GET /poll HTTP/1.1\r\nX-Slow: ";
        for (size_t i = 0; !done && i < 60; ++i) {
            stalled.send(std::string(1, i < head.size() ? head[i] : 'a'));
            for (int wait = 0; !done && wait < 10; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client_->set_read_timeout(std::chrono::seconds(2));
    const auto poll = client_->Get("/poll", {{"Host", own_host()}});
    // the stalled client is dropped at its deadline, not served forever
    const std::string stalled_answer = stalled.receive_all(std::chrono::seconds(20));
    done = true;
    drip.join();
    ASSERT_TRUE(poll) << httplib::to_string(poll.error());
    EXPECT_EQ(poll->status, 204);
    EXPECT_EQ(stalled_answer, "");
}

TEST_F(SignInServerTest, IdleConnectionsDoNotPileUp) {
    const auto before = open_descriptors();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(AF_INET, server_->port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // ours are 300; the server keeps at most its connection limit besides
    EXPECT_LE(open_descriptors() - before, 300 + 40);
}

}  // namespace
}  // namespace varnel
