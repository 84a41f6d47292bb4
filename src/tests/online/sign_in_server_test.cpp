// The local sign-in server over real HTTP on an ephemeral port: one table of
// requests in order, each with the answer, the pending token after it and the
// events it sent, then the log lines and a port that cannot be bound.

#include "src/online/sign_in_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include "src/base/endpoints.hpp"
#include "src/commands/sign_in_commands.hpp"
#include "src/online/pending_token.hpp"
#include "src/tests/base/log_capture.hpp"
#include "src/tests/online/recording_app.hpp"

namespace varnel {
namespace {

constexpr const char* kPlain = "text/plain; charset=UTF-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

class SignInServerTest : public ::testing::Test {
  protected:
    SignInServerTest() {
        (void)pending_token::take();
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
        std::string method;
        std::string target;
        std::string host;  // empty: 127.0.0.1 with the server's port
        int status;
        std::string body;
        std::string content_type;
        std::string allowed_origin;
        std::optional<std::string> pending;  // the slot afterwards
        std::optional<std::string> emitted;  // the token sent as "auth-callback", if any
        bool take_after = false;             // poll_auth_token after the request
    };
    const std::string page(kSignedInPage);
    const Row rows[] = {
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}, {}},
        {"GET", "/auth?token=abc.def&state=1", "", 200, page, kHtml, "*", "abc.def", "abc.def"},
        {"GET", "/poll", "", 200, "abc.def", kPlain, poll_origin, "abc.def", {}},
        {"GET", "/poll", localhost, 200, "abc.def", kPlain, poll_origin, "abc.def", {}, true},
        {"GET", "/poll", "", 204, "", kPlain, poll_origin, {}, {}},
        {"GET", "/auth?token=", "", 200, page, kHtml, "*", "", ""},
        {"GET", "/auth?x=1", "", 400, "Missing token", kPlain, "*", "", {}},
        {"GET", "/auth?mytoken=zz", "", 200, page, kHtml, "*", "zz", "zz"},
        {"GET", "/authorize?token=q&token=r", "", 200, page, kHtml, "*", "q", "q"},
        {"GET", "/auth?token=a%20btoken=c", "", 200, page, kHtml, "*", "a%20b", "a%20b"},
        {"POST", "/auth?token=posted", "", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/poll/", "", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/poll?x", "", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/other", "", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/auth?token=evil", "rebound.example:" + std::to_string(server_->port()), 404,
         "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/poll", "rebound.example", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/poll", "127.0.0.1", 404, "Not found", kPlain, "*", "a%20b", {}},
        {"GET", "/auth?token=second", localhost, 200, page, kHtml, "*", "second", "second"},
    };
    for (const Row& row : rows) {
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
            EXPECT_EQ(poll_auth_token(), row.pending);
        }
        EXPECT_EQ(pending_token::peek(), row.take_after ? std::nullopt : row.pending);
    }
    EXPECT_EQ(kSignedInPage.size(), 174u);
}

TEST_F(SignInServerTest, TheLogShowsThePathOnly) {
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

}  // namespace
}  // namespace varnel
