// The standalone varnel-fakes program as the end-to-end runs use it: start it, take the
// variables it prints, and let the application's own senders reach the compiled-in https://
// endpoints through it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "src/base/endpoints.hpp"
#include "src/online/telemetry.hpp"
#include "src/online/token_verification.hpp"
#include "src/online/version_checker.hpp"
#include "tests/fakes/scoped_env.hpp"

namespace varnel {
namespace {

// The program running, with its stdout read line by line; stopped by SIGTERM on destruction.
class FakesProgram {
  public:
    FakesProgram() {
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char program[] = VARNEL_FAKES_PROGRAM;
        char* argv[] = {program, nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~FakesProgram() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::fclose(output_);
    }

    std::string line() {
        char buffer[65536];
        if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

  private:
    pid_t pid_ = 0;
    FILE* output_ = nullptr;
};

TEST(FakesProgramTest, RealEndpointsReachTheFakesThroughIt) {
    FakesProgram fakes;
    std::map<std::string, std::string> printed;
    for (std::string line = fakes.line(); line != "READY"; line = fakes.line()) {
        ASSERT_FALSE(line.empty()) << "the program ended before READY";
        const auto equals = line.find('=');
        printed[line.substr(0, equals)] = line.substr(equals + 1);
    }
    ASSERT_EQ(printed.count("HTTPS_PROXY"), 1u);
    ASSERT_EQ(printed.count("SSL_CERT_FILE"), 1u);
    EXPECT_EQ(printed["HTTP_PROXY"], printed["HTTPS_PROXY"]);

    fakes::ScopedEnv env;
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        env.unset(name);
    }
    env.set("HTTPS_PROXY", printed["HTTPS_PROXY"]).set("SSL_CERT_FILE", printed["SSL_CERT_FILE"]);

    // Compiled-in addresses and the default configurations, as in the application.
    auto version = check_version_update();
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(version->at("message"), "Your version is up to date");
    const auto version_request = nlohmann::json::parse(fakes.line());
    EXPECT_EQ(version_request.at("method"), "GET");
    EXPECT_EQ(version_request.at("target"), "/");

    send_event("APP_OPEN", std::nullopt).get();
    const auto event_request = nlohmann::json::parse(fakes.line());
    EXPECT_EQ(event_request.at("host"), "telemetry.varnel.example");
    EXPECT_TRUE(
        event_request.at("target").get<std::string>().starts_with("/?event_type=APP_OPEN&"));

    // The fake user's token verifies against the key set that the program serves.
    ASSERT_EQ(printed.count("VARNEL_FAKE_USER_TOKEN"), 1u);
    KeyCache cache;
    const auto claims = validate_token(printed["VARNEL_FAKE_USER_TOKEN"], {}, cache);
    ASSERT_TRUE(claims) << claims.error().text();
    EXPECT_EQ(claims->email, "player@varnel.example");
    EXPECT_GT(claims->exp, unix_now() + 3600);
}

}  // namespace
}  // namespace varnel
