// The sign-in commands as the page reaches them: through the real command table
// and dispatcher, to the compiled-in identity provider, which a CONNECT proxy on
// loopback hands to a fake holding keys made at test time. Each test runs in a
// throwaway data folder with an empty key cache; no log line may show a token.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include <fstream>

#include "src/base/endpoints.hpp"
#include "src/base/url_opener.hpp"
#include "src/commands/sign_in_commands.hpp"
#include "src/dispatch/command_driver.hpp"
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
    return {{"sub", "user_1"},
            {"exp", exp},
            {"iat", exp - 3600},
            {"iss", std::string(endpoints::kIdentityUrl)},
            {"email", "a+b@c.io"}};
}
Json valid_claims() {
    return claims_expiring_at(unix_now() + 3600);
}

// The answer of a body that may answer later, waited for.
Result<OrderedJson> answer_of(Deferred<OrderedJson> body) {
    std::promise<Result<OrderedJson>> answered;
    std::move(body).answer(Promise<OrderedJson>(
        [&](Result<OrderedJson> answer) { answered.set_value(std::move(answer)); }, "dropped"));
    return answered.get_future().get();
}

// Makes a folder refuse the removal of its entries for as long as it lives: by
// its mode for an ordinary user, by the immutable flag for root, whom modes do
// not stop.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            made_ = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_IMMUTABLE_FL;
        made_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~ReadOnlyFolder() {
        if (::geteuid() != 0) {
            ::chmod(folder_.c_str(), 0755);
        } else if (fd_ >= 0) {
            int flags = 0;
            if (made_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd_);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool made() const { return made_; }

  private:
    fs::path folder_;
    int fd_ = -1;
    bool made_ = false;
};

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
        release_key_set();  // before the server waits for its connections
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

    // From now on the key set is answered with `body` only once released.
    void hold_key_set(std::string body = provider().key_set({Key::kFirstRsa})) {
        {
            std::lock_guard lock(gate_.mutex);
            gate_.open = false;
            gate_.arrived = 0;
        }
        server_.route(identity_host_, "/.well-known/jwks.json",
                      [this, body = std::move(body)](const fakes::RecordedRequest&) {
                          std::unique_lock lock(gate_.mutex);
                          ++gate_.arrived;
                          gate_.changed.notify_all();
                          gate_.changed.wait(lock, [&] { return gate_.open; });
                          return fakes::Reply{.body = body};
                      });
    }
    void release_key_set() {
        std::lock_guard lock(gate_.mutex);
        gate_.open = true;
        gate_.changed.notify_all();
    }

    // Releases the key set when it ends, whatever failed: made after an app, it
    // lets the app's replies go out before the app waits for them.
    struct KeySetRelease {
        SignInCommandsTest* test;
        ~KeySetRelease() { test->release_key_set(); }
    };

    // Waits until `count` verifications wait for the key set and its fetch has
    // reached the server; false when that does not happen within a generous bound.
    bool until_waiting_for_key_set(size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (!KeyCache::process().until_waiting(count, limit)) return false;
        std::unique_lock lock(gate_.mutex);
        return gate_.changed.wait_until(lock, limit, [&] { return gate_.arrived > 0; });
    }

    // `answer` rejected with exactly `text`.
    static void expect_rejected(const Answer& answer, const std::string& text) {
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, Json(text));
    }

    fs::path scratch_ =
        fs::temp_directory_path() / ("varnel-sign-in-" + std::to_string(::getpid()));
    fakes::ScopedEnv env_;
    // Holds the key set's reply while closed (hold_key_set).
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        int arrived = 0;
    } gate_;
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
    EXPECT_EQ(status, (Json{{"authenticated", true},
                            {"user_email", "a+b@c.io"},
                            {"token_expiry", claims["exp"]}}));
    EXPECT_EQ(app_.value("get_user_info"), info);
    const Json read_claims = app_.value("get_jwt_claims");
    EXPECT_EQ(read_claims["sub"], "user_1");
    EXPECT_EQ(read_claims["aud"], nullptr);

    // The records keep their key order on the way to the page.
    Managed<AuthManager>& auth = app_.states().get<AuthManager>();
    EXPECT_EQ(answer_of(get_user_info(auth))->dump(),
              R"({"email":"a+b@c.io","user_id":"user_1","authenticated":true})");
    EXPECT_EQ(answer_of(check_auth_status(auth))->dump(),
              R"({"authenticated":true,"user_email":"a+b@c.io","token_expiry":)" +
                  claims["exp"].dump() + "}");
    const auto claims_record = answer_of(get_jwt_claims(auth));
    ASSERT_TRUE(claims_record);
    std::vector<std::string> keys;
    for (const auto& [key, value] : claims_record->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sub", "exp", "iat", "iss", "aud", "azp", "sid", "v",
                                              "sts", "nbf", "jti", "email"}));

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
        {"eyJhbGciOiJSUzI1NiJ9.e30.\xC3\xA9",
         "Failed to store token: Invalid authentication token"},
        {token(valid_claims()) + "\r\n", "Failed to store token: Invalid authentication token"},
        {token(claims_expiring_at(unix_now() - 120)),
         "Failed to store token: Authentication token has expired"},
        {token(valid_claims(), Key::kSecondRsa),
         "Failed to store token: Invalid authentication token"},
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
         {std::string("eyJhbGciOiJSUzI1NiJ9.e30.\xC3\xA9"), genuine + "\r\n",
          genuine + "==", std::string("\xFF\xFE") + genuine}) {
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
// without waiting for the first reply: the user ends signed out every time.
// With the key set cached they run and answer in that order. With the key set
// still to come the sign-out answers first, and the sign-in, once verified,
// finds itself voided and stores nothing.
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
    for (int round = 0; round < 10; ++round) {
        KeyCache::process().clear();
        hold_key_set();
        auto sink = std::make_shared<CollectingSink>();
        app_.send("handle_auth_callback", {{"token", signed_in}}, sink, 10);
        app_.send("sign_out", Json::object(), sink, 20);
        const auto sign_out = sink->wait_for(1, std::chrono::seconds(20));
        ASSERT_EQ(sign_out.size(), 1u) << "round " << round;
        EXPECT_EQ(sign_out[0].reply.cmd, "sign_out") << "round " << round;
        ASSERT_TRUE(until_waiting_for_key_set(1)) << "round " << round;
        release_key_set();
        const auto replies = sink->wait_for(2, std::chrono::seconds(30));
        ASSERT_EQ(replies.size(), 2u) << "round " << round;
        EXPECT_EQ(replies[1].reply.json, Json(kSignInSuperseded).dump()) << "round " << round;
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
    hold_key_set();
    Json later_claims = valid_claims();
    later_claims["email"] = "later@c.io";
    auto sink = std::make_shared<CollectingSink>();
    app_.send("handle_auth_callback", {{"token", token(valid_claims())}}, sink);
    app_.send("handle_auth_callback", {{"token", token(later_claims)}}, sink);
    ASSERT_TRUE(until_waiting_for_key_set(2));
    release_key_set();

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

// Every order of status checks, sign-ins and sign-outs sent while the key set
// is held. A check only reads: it answers what is stored, or the state that a
// sign-in, a sign-out or an expired token made while it waited, never a state
// that no command made. A sign-out answers at once and voids the sign-ins
// sent before it; a check sent after a sign-out of this process answers at
// once from memory. Verifications end in the order they were sent, when the
// one fetch of the key set ends; a check sent after a sign-in still under way
// answers what is in memory, as that sign-in has changed nothing yet.
TEST_F(SignInCommandsTest, ChecksSignInsAndSignOutsInEveryOrderWhileTheKeySetIsHeld) {
    enum class Stored { kNothing, kValid, kExpired };
    struct Row {
        Stored stored;
        std::vector<std::string> sent;     // "check", "sign-in", "sign-out"
        std::vector<std::string> answers;  // "in:EMAIL", "out", "null", "superseded"
        size_t waiting;                    // of them, those that wait for the key set
        std::string after;                 // a check's answer once all have answered
        std::string file;                  // "stored", "new" or "none" at the end
    };
    const std::string in_stored = "in:stored@c.io";
    const std::string in_new = "in:new@c.io";
    // clang-format off
    const Row rows[] = {
        {Stored::kValid, {"check", "check"}, {in_stored, in_stored}, 2, in_stored, "stored"},
        {Stored::kValid, {"check", "check", "check"}, {in_stored, in_stored, in_stored}, 3, in_stored, "stored"},
        {Stored::kExpired, {"check", "check"}, {"out", "out"}, 2, "out", "none"},
        {Stored::kValid, {"check", "sign-in"}, {in_stored, in_new}, 2, in_new, "new"},
        {Stored::kValid, {"sign-in", "check"}, {in_new, in_new}, 2, in_new, "new"},
        {Stored::kValid, {"check", "sign-in", "check"}, {in_stored, in_new, in_new}, 3, in_new, "new"},
        {Stored::kValid, {"check", "sign-out"}, {"out", "null"}, 1, "out", "none"},
        {Stored::kValid, {"sign-out", "check"}, {"null", "out"}, 0, "out", "none"},
        {Stored::kNothing, {"sign-in", "sign-out"}, {"superseded", "null"}, 1, "out", "none"},
        {Stored::kValid, {"sign-in", "sign-out", "check"}, {"superseded", "null", "out"}, 1, "out", "none"},
        {Stored::kValid, {"sign-in", "check", "sign-out"}, {"superseded", "out", "null"}, 2, "out", "none"},
        {Stored::kNothing, {"sign-out", "sign-in"}, {"null", in_new}, 1, in_new, "new"},
        // Every order of two checks, a sign-in and a sign-out.
        {Stored::kValid, {"check", "check", "sign-in", "sign-out"}, {"out", "out", "superseded", "null"}, 3, "out", "none"},
        {Stored::kValid, {"check", "check", "sign-out", "sign-in"}, {"out", "out", "null", in_new}, 3, in_new, "new"},
        {Stored::kValid, {"check", "sign-in", "check", "sign-out"}, {"out", "superseded", "out", "null"}, 3, "out", "none"},
        {Stored::kValid, {"check", "sign-in", "sign-out", "check"}, {"out", "superseded", "null", "out"}, 2, "out", "none"},
        {Stored::kValid, {"check", "sign-out", "check", "sign-in"}, {"out", "null", "out", in_new}, 2, in_new, "new"},
        {Stored::kValid, {"check", "sign-out", "sign-in", "check"}, {"out", "null", in_new, "out"}, 2, in_new, "new"},
        {Stored::kValid, {"sign-in", "check", "check", "sign-out"}, {"superseded", "out", "out", "null"}, 3, "out", "none"},
        {Stored::kValid, {"sign-in", "check", "sign-out", "check"}, {"superseded", "out", "null", "out"}, 2, "out", "none"},
        {Stored::kValid, {"sign-in", "sign-out", "check", "check"}, {"superseded", "null", "out", "out"}, 1, "out", "none"},
        {Stored::kValid, {"sign-out", "check", "check", "sign-in"}, {"null", "out", "out", in_new}, 1, in_new, "new"},
        {Stored::kValid, {"sign-out", "check", "sign-in", "check"}, {"null", "out", in_new, "out"}, 1, in_new, "new"},
        {Stored::kValid, {"sign-out", "sign-in", "check", "check"}, {"null", in_new, "out", "out"}, 1, in_new, "new"},
    };
    // clang-format on
    Json stored_claims = valid_claims();
    stored_claims["email"] = "stored@c.io";
    Json new_claims = valid_claims();
    new_claims["email"] = "new@c.io";
    Json expired_claims = claims_expiring_at(unix_now() - 120);
    const std::string stored_token = token(stored_claims);
    const std::string new_token = token(new_claims);
    const std::string expired_token = token(expired_claims);
    const auto answered_as = [](const Reply& reply) -> std::string {
        const Json value = Json::parse(reply.json);
        if (!reply.ok) return value == Json(kSignInSuperseded) ? "superseded" : reply.json;
        if (value.is_null()) return "null";
        const bool in = value.contains("authenticated") && value["authenticated"] == true;
        if (!in) return "out";
        return "in:" + value.value("user_email", value.value("email", std::string("?")));
    };

    for (const Row& row : rows) {
        std::string trace = "sent:";
        for (const std::string& cmd : row.sent) trace += " " + cmd;
        SCOPED_TRACE(trace);
        KeyCache::process().clear();
        fs::remove_all(scratch_ / "data");
        if (row.stored != Stored::kNothing) {
            ASSERT_TRUE(
                write_token_file(row.stored == Stored::kValid ? stored_token : expired_token));
        }
        hold_key_set();
        CommandHarness app;
        const KeySetRelease release{this};
        auto sink = std::make_shared<CollectingSink>();
        for (size_t i = 0; i < row.sent.size(); ++i) {
            const std::string& cmd = row.sent[i];
            const int id = 10 * static_cast<int>(i + 1);
            if (cmd == "check") app.send("check_auth_status", Json::object(), sink, id);
            if (cmd == "sign-in")
                app.send("handle_auth_callback", {{"token", new_token}}, sink, id);
            if (cmd == "sign-out") app.send("sign_out", Json::object(), sink, id);
        }
        if (row.waiting > 0) ASSERT_TRUE(until_waiting_for_key_set(row.waiting));
        const size_t at_once = row.sent.size() - row.waiting;
        EXPECT_EQ(sink->wait_for(at_once, std::chrono::seconds(20)).size(), at_once)
            << "answered while the key set was held";
        release_key_set();

        const auto replies = sink->wait_for(row.sent.size(), std::chrono::seconds(30));
        ASSERT_EQ(replies.size(), row.sent.size());
        std::vector<std::string> answers(row.sent.size());
        for (const auto& received : replies) {
            const uint32_t id =
                received.reply.ok ? received.reply.callback : received.reply.error - 1;
            answers.at(id / 10 - 1) = answered_as(received.reply);
        }
        EXPECT_EQ(answers, row.answers);
        auto after = std::make_shared<CollectingSink>();
        app.send("check_auth_status", Json::object(), after);
        EXPECT_EQ(answered_as(after->wait_for(1, std::chrono::seconds(20)).at(0).reply), row.after);
        const auto file = read_token_file();
        ASSERT_TRUE(file);
        const std::string stored_now = !*file                   ? "none"
                                       : **file == stored_token ? "stored"
                                       : **file == new_token    ? "new"
                                                                : "other";
        EXPECT_EQ(stored_now, row.file);
    }
}

// Verifications waiting for the key set share one fetch and hold no thread:
// with a hundred checks waiting, a sign-out and the commands of other states
// answer at once. Each waiting check then answers the state the sign-out made.
TEST_F(SignInCommandsTest, AHundredChecksWaitingForTheKeySetHoldNoThread) {
    ASSERT_TRUE(write_token_file(token(valid_claims())));
    hold_key_set();
    constexpr int kChecks = 100;
    auto sink = std::make_shared<CollectingSink>();
    for (int i = 0; i < kChecks; ++i)
        app_.send("check_auth_status", Json::object(), sink, 10 + 2 * i);
    ASSERT_TRUE(until_waiting_for_key_set(kChecks));
    app_.send("sign_out", Json::object(), sink, 1000);
    app_.send("get_spot_explanation",
              {{"handHistory", ""},
               {"userAction", ""},
               {"solverStrategy", ""},
               {"heroRangeBreakdown", ""},
               {"villainRangeBreakdown", ""}},
              sink, 2000);
    app_.send("os_name", Json::object(), sink, 3000);

    const auto at_once = sink->wait_for(3, std::chrono::seconds(20));
    ASSERT_EQ(at_once.size(), 3u) << "answered while a hundred checks waited";
    std::vector<std::string> first;
    for (const auto& received : at_once) first.push_back(received.reply.cmd);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"get_spot_explanation", "os_name", "sign_out"}));

    release_key_set();
    const auto all = sink->wait_for(kChecks + 3, std::chrono::seconds(30));
    ASSERT_EQ(all.size(), static_cast<size_t>(kChecks + 3));
    for (const auto& received : all) {
        if (received.reply.cmd != "check_auth_status") continue;
        ASSERT_TRUE(received.reply.ok) << received.reply.json;
        EXPECT_EQ(Json::parse(received.reply.json)["authenticated"], false);
    }
    size_t key_set_fetches = 0;
    for (const auto& request : server_.requests())
        key_set_fetches += request.target.ends_with("/jwks.json");
    EXPECT_EQ(key_set_fetches, 1u);
}

// A fetch that fails fails every verification that waited for it, and leaves
// the cache empty: the next verification fetches again.
TEST_F(SignInCommandsTest, AFailedKeySetFetchFailsEveryWaiterAndIsTriedAgain) {
    ASSERT_TRUE(write_token_file(token(valid_claims())));
    hold_key_set("not a key set");
    auto sink = std::make_shared<CollectingSink>();
    app_.send("check_auth_status", Json::object(), sink, 10);
    app_.send("check_auth_status", Json::object(), sink, 20);
    ASSERT_TRUE(until_waiting_for_key_set(2));
    release_key_set();
    const auto replies = sink->wait_for(2, std::chrono::seconds(30));
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& received : replies) {
        EXPECT_FALSE(received.reply.ok);
        EXPECT_TRUE(
            Json::parse(received.reply.json)
                .get<std::string>()
                .starts_with("Failed to load token: Validation error: Failed to parse JWKS: "))
            << received.reply.json;
    }
    EXPECT_FALSE(KeyCache::process().get());

    server_.route(identity_host_, "/.well-known/jwks.json",
                  fakes::Reply{.body = provider().key_set({Key::kFirstRsa})});
    EXPECT_EQ(app_.value("check_auth_status")["authenticated"], true);
}

// A sign-out whose token file cannot be removed still ends the session: it says
// why, and every command of this process answers signed out from then on,
// though the next start finds the file and signs in again.
TEST_F(SignInCommandsTest, ASignOutTheDiskRefusesStillEndsTheSession) {
    app_.value("handle_auth_callback", {{"token", token(valid_claims())}});
    const fs::path folder = token_file().parent_path();
    ReadOnlyFolder read_only(folder);
    if (!read_only.made()) GTEST_SKIP() << "the data folder cannot be made read-only here";

    const Answer refused = app_.call("sign_out");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.value.get<std::string>().starts_with(
        "Failed to clear token: Storage error: Failed to delete token: "))
        << refused.value;
    ASSERT_TRUE(fs::exists(token_file()));
    EXPECT_EQ(app_.value("check_auth_status"),
              (Json{{"authenticated", false}, {"user_email", nullptr}, {"token_expiry", nullptr}}));
    EXPECT_EQ(app_.value("get_user_info"), nullptr);
    EXPECT_EQ(app_.value("get_jwt_claims"), nullptr);

    CommandHarness next_start;
    EXPECT_EQ(next_start.value("check_auth_status")["authenticated"], true);
}

// The driver varnel-cmd fed without waiting, as the page feeds the dispatcher:
// messages go in as they are written, reply lines are read within a bound, and
// the driver is killed when it has not ended within one.
class FedDriver {
  public:
    FedDriver() {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
            ::execl(VARNEL_CMD, VARNEL_CMD, "--no-wait", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
    FedDriver(const FedDriver&) = delete;
    FedDriver& operator=(const FedDriver&) = delete;
    ~FedDriver() {
        if (in_ >= 0) ::close(in_);
        if (pid_ <= 0) return;
        // End of input ends it once every reply is out; a driver stuck past the
        // bound is killed.
        int status = 0;
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             ::waitpid(pid_, &status, WNOHANG) == 0;) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the driver did not end";
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            char drain[4096];
            pollfd readable{out_, POLLIN, 0};
            if (::poll(&readable, 1, 100) > 0 && ::read(out_, drain, sizeof drain) <= 0) {
                ::waitpid(pid_, &status, 0);
                break;
            }
        }
        ::close(out_);
    }

    // Sends a message with the reply ids `id` and `id` + 1, without waiting.
    void send(const std::string& cmd, int id) {
        const std::string line =
            Json{{"cmd", cmd}, {"callback", id}, {"error", id + 1}}.dump() + "\n";
        ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // The next reply line, or none within `limit`.
    std::optional<std::string> next_reply(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.starts_with(kReplyPrefix)) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// At start-up the page's bar and Account screen each send a status check at
// once, before the key set is fetched: in a fresh driver with a stored valid
// token, every one of two or three such checks answers signed in.
TEST_F(SignInCommandsTest, ChecksSentAtOnceAtStartAllAnswerSignedIn) {
    ASSERT_TRUE(write_token_file(token(valid_claims())));
    for (const int checks : {2, 3}) {
        for (int start = 0; start < 20; ++start) {
            FedDriver driver;
            for (int i = 0; i < checks; ++i) driver.send("check_auth_status", 10 * (i + 1));
            for (int i = 0; i < checks; ++i) {
                const auto reply = driver.next_reply(std::chrono::seconds(40));
                ASSERT_TRUE(reply) << checks << " checks, start " << start;
                EXPECT_NE(reply->find(R"("authenticated":true)"), std::string::npos)
                    << checks << " checks, start " << start << ": " << *reply;
            }
        }
    }
}

// In the driver too, a hundred checks waiting for the key set hold none of its
// threads: a sign-out and `os_name` sent after them answer while the key set is
// still held, before any check.
TEST_F(SignInCommandsTest, AHundredChecksWaitingInTheDriverLetASignOutAnswer) {
    ASSERT_TRUE(write_token_file(token(valid_claims())));
    hold_key_set();
    FedDriver driver;
    const KeySetRelease release{this};  // before the driver is waited for
    for (int i = 0; i < 100; ++i) driver.send("check_auth_status", 10 + 2 * i);
    driver.send("sign_out", 1000);
    driver.send("os_name", 2000);
    std::vector<std::string> first;
    for (int i = 0; i < 2; ++i) {
        const auto reply = driver.next_reply(std::chrono::seconds(20));
        ASSERT_TRUE(reply) << "no answer while the key set was held";
        first.push_back(*reply);
    }
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"@reply callback 1000 null",
                                               "@reply callback 2000 \"linux\""}));
    release_key_set();
    for (int i = 0; i < 100; ++i) {
        const auto reply = driver.next_reply(std::chrono::seconds(40));
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->find(R"("authenticated":false)"), std::string::npos) << *reply;
    }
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
    EXPECT_TRUE(LogCapture::instance().wait_for(
        LogCapture::literal("🔗 Opening sign-in with callback URL: http://localhost:34521/auth")));

    install_url_opener(
        [](const std::string&) -> quillet::Result<void> { return quillet::fail("no browser"); });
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
    sockaddr_in v4{.sin_family = AF_INET,
                   .sin_port = htons(endpoints::kSignInCallbackPort),
                   .sin_addr = {htonl(INADDR_LOOPBACK)},
                   .sin_zero = {}};
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(endpoints::kSignInCallbackPort);
    v6.sin6_addr = in6addr_loopback;
    int v6_only = 1;
    ::setsockopt(squatter, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only);
    const bool bound = family == AF_INET
                           ? ::bind(squatter, reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0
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
