// The online commands as the page reaches them: through the real command table and
// dispatcher, to the compiled-in https:// endpoints, which a CONNECT proxy on loopback hands
// to the fakes under a throwaway CA (HTTPS_PROXY and SSL_CERT_FILE, as the real program is
// run against them).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "src/base/endpoints.hpp"
#include "src/commands/command_table.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/online/json_web_keys.hpp"
#include "src/online/telemetry.hpp"
#include "src/tests/base/log_capture.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"
#include "tests/fakes/connect_proxy.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/scoped_env.hpp"
#include "tests/fakes/test_ca.hpp"

namespace varnel {
namespace {

using namespace std::chrono_literals;

std::string host_of(std::string_view url) {
    url.remove_prefix(url.find("://") + 3);
    return std::string(url.substr(0, url.find_first_of(":/?")));
}

// Members are built in declaration order, and that order is relied on. scratch_ exists before the
// constructor body writes into it. hosts_ comes before ca_ and proxy_, which take it, and server_
// before proxy_, which takes its port. dispatcher_ comes last because it refers to states_ and
// tasks_.
class OnlineCommandsTest : public ::testing::Test {
  protected:
    OnlineCommandsTest() {
        // Unsetting the other proxy variables and SSL_CERT_DIR leaves HTTPS_PROXY and
        // SSL_CERT_FILE, set below, as the only settings steering the clients.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_DIR"}) {
            env_.unset(name);
        }
        // The CA file must exist before SSL_CERT_FILE names it for the clients.
        ca_.write_ca_file(scratch_ / "ca.pem");
        env_.set("HTTPS_PROXY", proxy_.url())
            .set("SSL_CERT_FILE", (scratch_ / "ca.pem").string())
            .set("XDG_DATA_HOME", (scratch_ / "data").string());
    }
    ~OnlineCommandsTest() override {
        // Background command tasks are drained before the scratch folder is deleted, so none is
        // still writing into it.
        tasks_.wait_idle();
        std::filesystem::remove_all(scratch_);
    }

    // Sends one message, which the dispatcher must accept. It returns the first reply on a sink
    // made for this call alone, so replies to other calls cannot mix in.
    Reply call(const std::string& message) {
        auto sink = std::make_shared<CollectingSink>();
        EXPECT_TRUE(dispatcher_.dispatch_command(message, sink).ok()) << message;
        return sink->wait_for(1).at(0).reply;
    }

    LogCapture& log_ = LogCapture::instance();  // first: attached before anything logs
    std::filesystem::path scratch_ = [] {
        // The process id in the name keeps concurrent test processes from sharing a folder.
        auto path = std::filesystem::temp_directory_path() /
                    ("varnel-online-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    fakes::ScopedEnv env_;
    // One host per compiled-in endpoint: the CA certifies each of them and the proxy intercepts
    // each of them.
    std::vector<std::string> hosts_{
        host_of(endpoints::kTelemetryUrl),     host_of(endpoints::kVersionUrl),
        host_of(endpoints::kSessionUploadUrl), host_of(endpoints::kHandServiceUrl),
        host_of(endpoints::kCoachUrl),         host_of(endpoints::kKeySetUrl)};
    fakes::TestCa ca_{hosts_};
    fakes::FakeServer server_;
    fakes::ConnectProxy proxy_{hosts_, ca_, server_.port()};
    AppState states_;
    TaskRuntime tasks_;
    Dispatcher dispatcher_{states_, tasks_, command_table()};
};

// With every request held, the command can only reply before its send has an outcome if the send
// does not block the reply.
TEST_F(OnlineCommandsTest, UsageEventReachesTheTelemetryHost) {
    // The host answers only when told to: the command's reply comes first, before the send
    // has any outcome to log. One that waited for the host would come back only when the
    // client gave up.
    server_.set_default({.mode = fakes::Reply::Mode::Hold});
    log_.clear();
    const Reply reply = call(
        R"({"cmd":"log_event","callback":1,"error":2,"eventType":"APP_OPEN","userEmail":"x"})");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "null");
    // Matches either outcome line, so the zero-wait check below fails if anything about the send
    // was logged before release.
    const std::string outcome = "(Successfully sent|Failed to send) event to Lambda: .*";
    EXPECT_FALSE(log_.wait_for(outcome, 0ms));
    server_.release_held();
    EXPECT_TRUE(log_.wait_for(
        LogCapture::literal("Successfully sent event to Lambda: APP_OPEN (OS: linux)")));

    const auto requests = server_.wait_for_requests(1, 10s);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host(), host_of(endpoints::kTelemetryUrl));
    // The target must carry the event type, some machine id, version 1.1.1 and os=linux, with a
    // trailing slash after the query.
    EXPECT_TRUE(std::regex_match(
        requests[0].target,
        std::regex(R"(/\?event_type=APP_OPEN&machine_id=[^&]*&version=1\.1\.1&os=linux/)")))
        << requests[0].target;
}

TEST_F(OnlineCommandsTest, HistoryAndTestErrorCommands) {
    Reply history = call(
        R"({"cmd":"log_history","callback":1,"error":2,"userEmail":"a@b.c","handJson":"{\"h\":1}"})");
    EXPECT_TRUE(history.ok);
    EXPECT_EQ(history.json, "null");
    // Checked as soon as the reply is back: the POST must already have reached the server, so this
    // command replies only after its upload.
    ASSERT_EQ(server_.requests().size(), 1u) << "answered only after the upload";
    EXPECT_EQ(server_.requests()[0].method, "POST");
    EXPECT_EQ(server_.requests()[0].body, R"({"h":1})");

    Reply error = call(R"({"cmd":"test_backend_error","callback":1,"error":2})");
    EXPECT_FALSE(error.ok);
    // dump() of a JSON string adds the quotes and escapes, so the error reply carries
    // kTestErrorText encoded as a JSON string.
    EXPECT_EQ(error.json, nlohmann::json(kTestErrorText).dump());
}

TEST_F(OnlineCommandsTest, VersionCheckAnswersTheRecord) {
    // The record names 1.1.1, the version the telemetry test sees the build report, and a minimum
    // of 1.0.0, so no update is due.
    server_.route(
        host_of(endpoints::kVersionUrl), "/",
        fakes::Reply{.body = R"({"version":"1.1.1","versionReleaseDate":"d","releaseNotes":"",)"
                             R"("notes":"","minimumVersionRequired":"1.0.0",)"
                             R"("minimumReleaseDate":"2025-01-01T00:00:00Z",)"
                             R"("minimumVersionReleaseNotes":""})"});
    const Reply reply = call(R"({"cmd":"check_version_update","callback":1,"error":2})");
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto result = nlohmann::json::parse(reply.json);
    EXPECT_EQ(result.at("message"), "Your version is up to date");
    EXPECT_EQ(result.at("update_required"), false);
}

TEST_F(OnlineCommandsTest, SessionCountsLandInTheUserDataFolder) {
    // The command prints the file it wrote, so stdout is captured to keep it out of the test
    // output.
    testing::internal::CaptureStdout();
    const Reply reply =
        call(R"({"cmd":"log_session_data","callback":1,"error":2,"increment":"TrainerPlays"})");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reply.ok) << reply.json;
    // The file lands under XDG_DATA_HOME, which the fixture pointed at scratch_/data, in a Varnel
    // folder.
    std::ifstream file(scratch_ / "data/Varnel/session.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"sessions":{"SolverPlays":0,"TrainerPlays":1}})");
}

// A remote service that holds its reply, and a command that waits on it.
struct HeldService {
    // The label shown in test names and by PrintTo.
    const char* service;
    // Only the host of this URL gets the held route.
    std::string_view endpoint;
    std::string command;
    std::string arguments;  // the message's further keys, each with its leading comma
    // Runs before the command is sent, to put state or files in place so the command reaches its
    // remote call. The default does nothing.
    void (*prepare)(AppState&, const std::filesystem::path& data_dir) =
        [](AppState&, const std::filesystem::path&) {};

    // For the version case this builds {"cmd":"check_version_update","callback":1,"error":2}.
    std::string message() const {
        return R"({"cmd":")" + command + R"(","callback":1,"error":2)" + arguments + "}";
    }
};

// Lets gtest print a parameter as its service label instead of as raw bytes.
void PrintTo(const HeldService& held, std::ostream* out) {
    *out << held.service;
}

class HeldServiceTest : public OnlineCommandsTest,
                        public ::testing::WithParamInterface<HeldService> {};

// While a service holds its reply, the command waiting on it holds up nothing: the page's next
// command, run at once on the main thread, answers first. It reads the trainer settings, which
// a hand load reads too. A held reply, not a clock, shows that nothing waited.
TEST_P(HeldServiceTest, AnotherCommandAnswersWhileTheServiceHoldsItsReply) {
    const HeldService& held = GetParam();
    held.prepare(states_, scratch_ / "data");
    server_.route(host_of(held.endpoint), "/",
                  fakes::Reply{.body = "{}", .mode = fakes::Reply::Mode::Hold});
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(dispatcher_.dispatch_command(held.message(), sink).ok());
    // Waiting until the held request has arrived makes sure the second command is sent while the
    // first is still in flight.
    ASSERT_FALSE(server_.wait_for_requests(1, 60s).empty()) << "the request reached the service";

    ASSERT_TRUE(
        dispatcher_
            .dispatch_command(R"({"cmd":"get_trainer_settings","callback":3,"error":4})", sink)
            .ok());
    // Both replies go to the same sink, so the first one collected must be the settings reply, not
    // the held command's.
    const Reply first = sink->wait_for(1).at(0).reply;
    EXPECT_EQ(first.cmd, "get_trainer_settings");
    EXPECT_TRUE(first.ok) << first.json;

    server_.release_held();
    // Only after release does the held command's reply arrive, second on the sink.
    EXPECT_EQ(sink->wait_for(2).at(1).reply.cmd, held.command);
}

// The coach command's message carries these five text keys, all empty here.
constexpr const char* kCoachTexts =
    R"(,"handHistory":"","userAction":"","solverStrategy":"","heroRangeBreakdown":"",)"
    R"("villainRangeBreakdown":"")";

INSTANTIATE_TEST_SUITE_P(
    EveryService, HeldServiceTest,
    ::testing::Values(
        HeldService{"counters upload", endpoints::kSessionUploadUrl, "log_session_data",
                    R"(,"increment":"SolverPlays")",
                    [](AppState&, const std::filesystem::path& data_dir) {
                        // Starting at 49 makes this count the fiftieth, the count the session
                        // tests show sending an upload.
                        std::filesystem::create_directories(data_dir / "Varnel");
                        std::ofstream(data_dir / "Varnel/session.json")
                            << R"({"sessions":{"SolverPlays":49,"TrainerPlays":0}})";
                    }},
        HeldService{"hand history", endpoints::kTelemetryUrl, "log_history",
                    R"(,"userEmail":"a@b.c","handJson":"{}")"},
        HeldService{"version", endpoints::kVersionUrl, "check_version_update", ""},
        HeldService{"hand service", endpoints::kHandServiceUrl, "load_trainer_hand", ""},
        HeldService{"coach", endpoints::kCoachUrl, "get_spot_explanation", kCoachTexts,
                    [](AppState& states, const std::filesystem::path&) {
                        // The coach case needs a signed-in token set on the AuthManager state
                        // before the command runs.
                        states.get<AuthManager>().lock()->token = "signed.in.token";
                    }},
        HeldService{"key set", endpoints::kKeySetUrl, "handle_auth_callback",
                    R"(,"token":"eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln")",
                    [](AppState&, const std::filesystem::path&) { KeyCache::process().clear(); }}),
    [](const auto& info) {
        // Parameter names must be identifiers for gtest, so "counters upload" becomes
        // "counters_upload".
        std::string name = info.param.service;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace varnel
