// The sign-in commands as the page reaches them: through the real command table
// and dispatcher, to the compiled-in identity provider, which a CONNECT proxy on
// loopback hands to a fake holding keys made at test time. Each test runs in a
// throwaway data folder with an empty key cache; no log line may show a token.

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include <fstream>

#include "src/base/endpoints.hpp"
#include "src/base/url_opener.hpp"
#include "src/commands/sign_in_commands.hpp"
#include "src/online/json_web_keys.hpp"
#include "src/online/pending_token.hpp"
#include "src/online/sign_in_server.hpp"
#include "src/online/token_verification.hpp"
#include "src/state/token_file.hpp"
#include "src/tests/base/log_capture.hpp"
#include "src/tests/child_answer.hpp"
#include "src/tests/commands/command_harness.hpp"
#include "src/tests/online/recording_app.hpp"
#include "tests/fakes/connect_proxy.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/identity_provider_fake.hpp"
#include "tests/fakes/scoped_env.hpp"
#include "tests/fakes/test_ca.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using fakes::IdentityProviderFake;
using Key = IdentityProviderFake::Key;

std::string host_of(std::string_view url) {
    url.remove_prefix(url.find("://") + 3);
    return std::string(url.substr(0, url.find_first_of(":/?")));
}

const IdentityProviderFake& provider() {
    static const auto* fake = new IdentityProviderFake;
    return *fake;
}

Json claims_expiring_at(std::int64_t exp) {
    return {{"sub", "user_1"}, {"exp", exp}, {"iat", exp - 3600},
            {"iss", std::string(endpoints::kIdentityUrl)}, {"email", "a+b@c.io"}};
}
Json valid_claims() {
    return claims_expiring_at(unix_now() + 3600);
}

class SignInCommandsTest : public ::testing::Test {
  protected:
    SignInCommandsTest() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_DIR"}) {
            env_.unset(name);
        }
        fs::create_directories(scratch_ / "home");
        ca_.write_ca_file(scratch_ / "ca.pem");
        env_.set("HTTPS_PROXY", proxy_.url())
            .set("SSL_CERT_FILE", (scratch_ / "ca.pem").string())
            .set("HOME", (scratch_ / "home").string())
            .set("XDG_DATA_HOME", (scratch_ / "data").string());
        server_.route(identity_host_, "/.well-known/jwks.json",
                      fakes::Reply{.body = provider().key_set({Key::kFirstRsa})});
        KeyCache::process().clear();
        LogCapture::instance().clear();
    }
    ~SignInCommandsTest() override {
        for (const std::string& token : tokens_) expect_not_logged(token);
        KeyCache::process().clear();
        fs::remove_all(scratch_);
    }

    // A token of `claims`, remembered so that the log can be searched for it.
    std::string token(const Json& claims, Key key = Key::kFirstRsa) {
        tokens_.push_back(provider().sign(claims, key));
        return tokens_.back();
    }

    static void expect_not_logged(const std::string& token) {
        for (const auto& line : LogCapture::instance().lines()) {
            for (size_t start = 0; start < token.size();) {
                const size_t dot = std::min(token.find('.', start), token.size());
                const std::string part = token.substr(start, dot - start);
                EXPECT_TRUE(part.size() < 8 || line.text.find(part) == std::string::npos)
                    << "logged: " << line.text;
                start = dot + 1;
            }
        }
    }

    fs::path token_file() const { return scratch_ / "data/com.varnel.app" / kTokenFileName; }

    // `answer` rejected with exactly `text`.
    static void expect_rejected(const Answer& answer, const std::string& text) {
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, Json(text));
    }

    fs::path scratch_ = fs::temp_directory_path() / ("varnel-sign-in-" + std::to_string(::getpid()));
    fakes::ScopedEnv env_;
    std::string identity_host_ = host_of(endpoints::kIdentityUrl);
    std::vector<std::string> hosts_{identity_host_, host_of(endpoints::kTelemetryUrl)};
    fakes::TestCa ca_{hosts_};
    fakes::FakeServer server_;
    fakes::ConnectProxy proxy_{hosts_, ca_, server_.port()};
    std::vector<std::string> tokens_;
    CommandHarness app_;
};

TEST_F(SignInCommandsTest, SignInStoresTheTokenAndAnswersTheUser) {
    const Json claims = valid_claims();
    const Json info = app_.value("handle_auth_callback", {{"token", token(claims)}});
    EXPECT_EQ(info, (Json{{"email", "a+b@c.io"}, {"user_id", "user_1"}, {"authenticated", true}}));
    EXPECT_EQ(read_token_file()->value_or(""), tokens_.back());

    const Json status = app_.value("check_auth_status");
    EXPECT_EQ(status, (Json{{"authenticated", true}, {"user_email", "a+b@c.io"},
                            {"token_expiry", claims["exp"]}}));
    EXPECT_EQ(app_.value("get_user_info"), info);
    const Json read_claims = app_.value("get_jwt_claims");
    EXPECT_EQ(read_claims["sub"], "user_1");
    EXPECT_EQ(read_claims["aud"], nullptr);

    // The records keep their key order on the way to the page.
    Managed<AuthManager>& auth = app_.states().get<AuthManager>();
    EXPECT_EQ(get_user_info(auth)->dump(),
              R"({"email":"a+b@c.io","user_id":"user_1","authenticated":true})");
    EXPECT_EQ(check_auth_status(auth)->dump(),
              R"({"authenticated":true,"user_email":"a+b@c.io","token_expiry":)" +
                  claims["exp"].dump() + "}");
    const auto claims_record = get_jwt_claims(auth);
    ASSERT_TRUE(claims_record);
    std::vector<std::string> keys;
    for (const auto& [key, value] : claims_record->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sub", "exp", "iat", "iss", "aud", "azp", "sid",
                                              "v", "sts", "nbf", "jti", "email"}));

    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("✅ [commands] Authentication successful for user: a+b@c.io")));
    // The sign-in report goes out in the background, with the e-mail encoded.
    const auto requests = server_.wait_for_requests(2, std::chrono::seconds(10));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].target.find("event_type=SIGNIN_SUCCESS"), std::string::npos);
    EXPECT_NE(requests[1].target.find("user_email=a%2Bb%40c.io"), std::string::npos);
}

TEST_F(SignInCommandsTest, ASecondStartRestoresTheSignIn) {
    app_.value("handle_auth_callback", {{"token", token(valid_claims())}});
    KeyCache::process().clear();

    CommandHarness restarted;
    EXPECT_EQ(restarted.value("get_user_info"), nullptr) << "nothing before the status check";
    EXPECT_EQ(restarted.value("check_auth_status")["authenticated"], true);
    EXPECT_EQ(restarted.value("get_user_info")["user_id"], "user_1");
}

TEST_F(SignInCommandsTest, ATokenWithoutEmail) {
    Json claims = valid_claims();
    claims.erase("email");
    EXPECT_EQ(app_.value("handle_auth_callback", {{"token", token(claims)}})["email"], "unknown");
    const Json status = app_.value("check_auth_status");
    EXPECT_EQ(status["authenticated"], true);
    EXPECT_EQ(status["user_email"], nullptr);
}

TEST_F(SignInCommandsTest, RefusedSignInsWriteNothing) {
    struct Row {
        std::string token;
        std::string error;
    };
    const Row rows[] = {
        {"abc.def", "Failed to store token: Invalid authentication token"},
        {"eyJhbGciOiJSUzI1NiJ9.e30.\xC3\xA9", "Failed to store token: Invalid authentication token"},
        {token(valid_claims()) + "\r\n", "Failed to store token: Invalid authentication token"},
        {token(claims_expiring_at(unix_now() - 120)),
         "Failed to store token: Authentication token has expired"},
        {token(valid_claims(), Key::kSecondRsa), "Failed to store token: Invalid authentication token"},
    };
    for (const Row& row : rows) {
        expect_rejected(app_.call("handle_auth_callback", {{"token", row.token}}), row.error);
        EXPECT_FALSE(fs::exists(token_file()));
        EXPECT_FALSE(app_.states().get<AuthManager>().lock()->token);
    }
}

TEST_F(SignInCommandsTest, AFailedWriteLeavesTheUserSignedOut) {
    fs::create_directories(token_file());  // a folder where the file goes
    expect_rejected(app_.call("handle_auth_callback", {{"token", token(valid_claims())}}),
                    "Failed to store token: Storage error: Failed to write token: Is a directory");
    EXPECT_FALSE(app_.states().get<AuthManager>().lock()->token);
    expect_rejected(app_.call("check_auth_status"),
                    "Failed to load token: Storage error: Failed to read token: Is a directory");
}

TEST_F(SignInCommandsTest, StatusWithoutAnyToken) {
    EXPECT_EQ(app_.value("check_auth_status"),
              (Json{{"authenticated", false}, {"user_email", nullptr}, {"token_expiry", nullptr}}));
    EXPECT_EQ(app_.value("get_user_info"), nullptr);
    EXPECT_EQ(app_.value("get_jwt_claims"), nullptr);
}

TEST_F(SignInCommandsTest, AnExpiredStoredTokenIsDeleted) {
    ASSERT_TRUE(write_token_file(token(claims_expiring_at(unix_now() - 30))));
    EXPECT_EQ(app_.value("check_auth_status")["authenticated"], false);
    EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(SignInCommandsTest, AnUnreachableProviderKeepsTheStoredToken) {
    ASSERT_TRUE(write_token_file(token(valid_claims())));
    server_.route(identity_host_, "/.well-known/jwks.json",
                  fakes::Reply{.mode = fakes::Reply::Mode::Drop});
    const Answer answer = app_.call("check_auth_status");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.value.get<std::string>().starts_with(
        "Failed to load token: Validation error: Failed to fetch JWKS: "))
        << answer.value;
    EXPECT_TRUE(fs::exists(token_file()));
    EXPECT_FALSE(app_.states().get<AuthManager>().lock()->token);
}

TEST_F(SignInCommandsTest, AStoredTokenThatFailsVerificationStays) {
    ASSERT_TRUE(write_token_file("garbage"));
    expect_rejected(app_.call("check_auth_status"),
                    "Failed to load token: Invalid authentication token");
    EXPECT_TRUE(fs::exists(token_file()));
}

TEST_F(SignInCommandsTest, ACorruptedTokenFileLeavesTheUserSignedOut) {
    const std::string genuine = token(valid_claims());
    for (const std::string& stored :
         {std::string("eyJhbGciOiJSUzI1NiJ9.e30.\xC3\xA9"), genuine + "\r\n", genuine + "==",
          std::string("\xFF\xFE") + genuine}) {
        ASSERT_TRUE(write_token_file(stored));
        expect_rejected(app_.call("check_auth_status"),
                        "Failed to load token: Invalid authentication token");
        EXPECT_FALSE(app_.states().get<AuthManager>().lock()->token);
        EXPECT_EQ(app_.value("get_user_info"), nullptr);
    }
}

TEST_F(SignInCommandsTest, AnExpiryPassingWhileRunning) {
    const std::string expired = token(claims_expiring_at(unix_now() - 10));
    *app_.states().get<AuthManager>().lock() = AuthManager{unix_now() - 10, expired, "a+b@c.io"};
    EXPECT_EQ(app_.value("get_user_info"), nullptr);
    expect_rejected(app_.call("get_jwt_claims"),
                    "Failed to validate token: Authentication token has expired");
}

TEST_F(SignInCommandsTest, SignOutTwice) {
    app_.value("handle_auth_callback", {{"token", token(valid_claims())}});
    EXPECT_EQ(app_.value("sign_out"), nullptr);
    EXPECT_EQ(app_.value("sign_out"), nullptr);
    EXPECT_FALSE(fs::exists(token_file()));
    EXPECT_EQ(app_.value("check_auth_status")["authenticated"], false);
}

// A sign-in and a sign-out sent back to back, as the page's channel sends them,
// without waiting for the first reply: they run and answer in that order, and
// the user ends signed out every time. The key set is fetched beforehand, as
// after any first sign-in of a run.
TEST_F(SignInCommandsTest, ASignOutSentAfterASignInIsNeverUndone) {
    const std::string signed_in = token(valid_claims());
    app_.value("handle_auth_callback", {{"token", signed_in}});
    for (int round = 0; round < 200; ++round) {
        auto sink = std::make_shared<CollectingSink>();
        app_.send("handle_auth_callback", {{"token", signed_in}}, sink);
        app_.send("sign_out", Json::object(), sink);
        const auto replies = sink->wait_for(2, std::chrono::seconds(10));
        ASSERT_EQ(replies.size(), 2u) << "round " << round;
        EXPECT_EQ(replies[0].reply.cmd, "handle_auth_callback") << "round " << round;
        EXPECT_TRUE(replies[0].reply.ok) << replies[0].reply.json;
        EXPECT_EQ(replies[1].reply.cmd, "sign_out") << "round " << round;
        EXPECT_TRUE(replies[1].reply.ok) << replies[1].reply.json;
        ASSERT_FALSE(app_.states().get<AuthManager>().lock()->token) << "round " << round;
        ASSERT_FALSE(fs::exists(token_file())) << "round " << round;
    }
}

// While the first verification of a run waits on the key set, the commands
// sent after it answer at once, and a sign-out among them voids that sign-in:
// once the key set comes, it stores nothing.
TEST_F(SignInCommandsTest, NothingWaitsForTheKeySetOfASignInUnderWay) {
    server_.route(identity_host_, "/.well-known/jwks.json",
                  fakes::Reply{.body = provider().key_set({Key::kFirstRsa}),
                               .mode = fakes::Reply::Mode::Hold});
    auto sink = std::make_shared<CollectingSink>();
    app_.send("handle_auth_callback", {{"token", token(valid_claims())}}, sink);
    ASSERT_EQ(server_.wait_for_requests(1, std::chrono::seconds(10)).size(), 1u)
        << "the key set was asked for";
    app_.send("sign_out", Json::object(), sink);
    app_.send("check_auth_status", Json::object(), sink);

    const auto at_once = sink->wait_for(2, std::chrono::seconds(10));
    EXPECT_EQ(at_once.size(), 2u) << "answered while the key set was held";
    if (at_once.size() == 2) {
        EXPECT_EQ(at_once[0].reply.cmd, "sign_out");
        EXPECT_TRUE(at_once[0].reply.ok) << at_once[0].reply.json;
        EXPECT_EQ(at_once[1].reply.cmd, "check_auth_status");
        EXPECT_EQ(Json::parse(at_once[1].reply.json)["authenticated"], false);
    }

    server_.release_held();
    const auto all = sink->wait_for(3, std::chrono::seconds(30));
    ASSERT_EQ(all.size(), 3u);
    const auto sign_in = std::find_if(all.begin(), all.end(), [](const auto& received) {
        return received.reply.cmd == "handle_auth_callback";
    });
    ASSERT_NE(sign_in, all.end());
    EXPECT_FALSE(sign_in->reply.ok);
    EXPECT_EQ(sign_in->reply.json, Json(kSignInSuperseded).dump());
    EXPECT_FALSE(fs::exists(token_file()));
    EXPECT_FALSE(app_.states().get<AuthManager>().lock()->token);
    EXPECT_EQ(app_.value("check_auth_status")["authenticated"], false);
}

// Of two sign-ins that both wait on the key set, the one sent last signs in,
// whichever verification ends first.
TEST_F(SignInCommandsTest, OfTwoSignInsUnderWayTheLastSentWins) {
    server_.route(identity_host_, "/.well-known/jwks.json",
                  fakes::Reply{.body = provider().key_set({Key::kFirstRsa}),
                               .mode = fakes::Reply::Mode::Hold});
    Json later_claims = valid_claims();
    later_claims["email"] = "later@c.io";
    auto sink = std::make_shared<CollectingSink>();
    app_.send("handle_auth_callback", {{"token", token(valid_claims())}}, sink);
    ASSERT_EQ(server_.wait_for_requests(1, std::chrono::seconds(10)).size(), 1u);
    app_.send("handle_auth_callback", {{"token", token(later_claims)}}, sink);
    ASSERT_EQ(server_.wait_for_requests(2, std::chrono::seconds(10)).size(), 2u);
    server_.release_held();

    const auto replies = sink->wait_for(2, std::chrono::seconds(30));
    ASSERT_EQ(replies.size(), 2u);
    std::vector<std::string> answers;
    for (const auto& received : replies) answers.push_back(received.reply.json);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{Json(kSignInSuperseded).dump(),
                                                 R"({"email":"later@c.io","user_id":"user_1",)"
                                                 R"("authenticated":true})"}));
    EXPECT_EQ(read_token_file()->value_or(""), tokens_.back());
    EXPECT_EQ(app_.value("check_auth_status")["user_email"], "later@c.io");
}

TEST_F(SignInCommandsTest, PollTakesThePendingTokenOnce) {
    EXPECT_EQ(app_.value("poll_auth_token"), nullptr);
    pending_token::open_sign_in();
    ASSERT_EQ(pending_token::store("tokn.body.sign"), pending_token::Stored::kStored);
    EXPECT_EQ(app_.value("poll_auth_token"), "tokn.body.sign");
    EXPECT_EQ(app_.value("poll_auth_token"), nullptr);
}

TEST_F(SignInCommandsTest, AHandInEndsThePendingSignIn) {
    pending_token::open_sign_in();
    ASSERT_EQ(pending_token::store(token(valid_claims())), pending_token::Stored::kStored);
    app_.value("handle_auth_callback", {{"token", token(valid_claims())}});
    EXPECT_FALSE(pending_token::sign_in_pending());
    EXPECT_EQ(app_.value("poll_auth_token"), nullptr);
}

TEST_F(SignInCommandsTest, RawPayload) {
    const std::string b64 = IdentityProviderFake::base64url(R"({"sub":"x"})");
    struct Row {
        std::string token;
        bool ok;
        std::string answer;  // the payload, or the start of the error
    };
    const Row rows[] = {
        {"h." + b64 + ".s", true, R"({"sub":"x"})"},
        {"h.e30.", true, "{}"},
        {"h." + b64 + "=.s", false, "Failed to decode base64: "},
        {"h.e3=.s", false, "Failed to decode base64: "},
        {"h.e.s", false, "Failed to decode base64: "},
        {"h." + IdentityProviderFake::base64url("\xFF\xFE") + ".s", false,
         "Failed to convert to UTF-8: "},
        {"h.e30", false, "Invalid JWT format - expected 3 parts, got 2"},
        {"a.b.c.d", false, "Invalid JWT format - expected 3 parts, got 4"},
    };
    for (const Row& row : rows) {
        const Answer answer = app_.call("get_raw_jwt_payload", {{"token", row.token}});
        EXPECT_EQ(answer.ok, row.ok) << row.token;
        ASSERT_TRUE(answer.value.is_string());
        if (row.ok) {
            EXPECT_EQ(answer.value, row.answer);
        } else {
            EXPECT_TRUE(answer.value.get<std::string>().starts_with(row.answer)) << answer.value;
        }
    }
}

TEST_F(SignInCommandsTest, OpeningTheSignInPage) {
    EXPECT_EQ(app_.value("get_auth_callback_url"), "http://localhost:34521/auth");

    std::vector<std::string> opened;
    install_url_opener([&](const std::string& url) -> quillet::Result<void> {
        opened.push_back(url);
        return {};
    });
    pending_token::end_sign_in();
    EXPECT_EQ(app_.value("open_clerk_signin"), nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{std::string(endpoints::kSignInUrl)});
    EXPECT_TRUE(pending_token::sign_in_pending());
    EXPECT_TRUE(LogCapture::instance().wait_for(LogCapture::literal(
        "🔗 Opening sign-in with callback URL: http://localhost:34521/auth")));

    install_url_opener([](const std::string&) -> quillet::Result<void> {
        return quillet::fail("no browser");
    });
    expect_rejected(app_.call("open_clerk_signin"), "Failed to open browser: no browser");
    EXPECT_FALSE(pending_token::sign_in_pending());
    install_url_opener(nullptr);
}

// Puts this process into a network namespace of its own (loopback up), so that
// the fixed callback port is free of any other test and of the machine's
// programs; false when no such namespace can be made.
bool in_own_network() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);  // in the new namespace
    bool up = ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags |= IFF_UP;
    up = up && ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    ::close(control);
    return up;
}

// A listening socket of user "nobody" on the loopback address of `family` and
// the callback port; -1 when it cannot be made.
int taken_by_another_user(int family) {
    if (::seteuid(65534) != 0) return -1;
    const int squatter = ::socket(family, SOCK_STREAM, 0);
    sockaddr_in v4{.sin_family = AF_INET, .sin_port = htons(endpoints::kSignInCallbackPort),
                   .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(endpoints::kSignInCallbackPort);
    v6.sin6_addr = in6addr_loopback;
    int v6_only = 1;
    ::setsockopt(squatter, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only);
    const bool bound =
        family == AF_INET ? ::bind(squatter, reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0
                          : ::bind(squatter, reinterpret_cast<sockaddr*>(&v6), sizeof v6) == 0;
    const bool listening = bound && ::listen(squatter, 1) == 0;
    return ::seteuid(0) == 0 && listening ? squatter : -1;
}

// Whoever holds the callback port would receive the token that the sign-in page
// sends back: while the server does not serve both loopback addresses, Sign In
// opens no page and says why.
// The server starts and logs, so each family is tried in a fresh run of this
// program, in a network namespace of its own.
TEST(SignInWhileThePortIsTakenTest, NoPageOpensAndTheReasonIsGiven) {
    if (const char* family = testing_support::fresh_run_piece()) {
        if (!in_own_network()) {
            testing_support::give_fresh_run_answer("no network namespace of its own (needs root)");
        }
        if (taken_by_another_user(std::string(family) == "[::1]" ? AF_INET6 : AF_INET) < 0) {
            testing_support::give_fresh_run_answer("the port could not be taken");
        }
        RecordingApp app;
        const auto started = start_auth_server(app);
        int opened = 0;
        install_url_opener([&](const std::string&) -> quillet::Result<void> {
            ++opened;
            return {};
        });
        const auto signing_in = open_clerk_signin();
        install_url_opener(nullptr);
        testing_support::give_fresh_run_answer(
            std::string(started ? "server started; " : "") +
            (signing_in ? std::string("page opened") : signing_in.error()) +
            "; pages opened: " + std::to_string(opened));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and another user id";
    for (const char* family : {"127.0.0.1", "[::1]"}) {
        EXPECT_EQ(testing_support::answer_of_fresh_run(family),
                  "Sign-in cannot complete: Failed to start auth server: Address already in use; "
                  "pages opened: 0")
            << family;
    }
}

}  // namespace
}  // namespace varnel
