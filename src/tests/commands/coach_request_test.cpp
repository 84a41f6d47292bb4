// The coach request against the coach-service fake: each reply the service can give, the
// time-out, the request's form (checked by the fake), and that no part of the token is printed.

#include "src/commands/coach_request.hpp"

#include <future>
#include <optional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/commands/spot_analysis.hpp"
#include "src/state/app_state.hpp"
#include "src/tests/commands/command_harness.hpp"
#include "tests/fakes/coach_fake.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/unanswered_port.hpp"

namespace varnel {
namespace {

using fakes::Reply;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using namespace std::chrono_literals;

// The token contains "secret", and ask() fails if that word shows up in the output.
constexpr const char* kToken = "header.payload-secret-1234.signature";

// Builds a fake reply with a JSON body and a JSON content type.
Reply json_reply(int status, const nlohmann::json& body) {
    return Reply{status, body.dump(), {{"Content-Type", "application/json"}}};
}

class CoachRequestTest : public ::testing::Test {
  protected:
    // The coach fake is built on the server, so the server must be constructed first; the member
    // order below makes sure of that.
    CoachRequestTest() : coach_(server_, kToken) {
        config_.url = server_.url("/");
        // With no machine id files, the request carries "unknown" as its machine id, as the reply
        // test checks.
        config_.machine_id_files = {};
        // The hand the prompt is built from. With this flop and OOP hand, the log line shows the
        // hand class as top pair good kicker on a dry texture.
        auto hand = states_.get<trainer::TrainerHand>().lock();
        hand->flop = {47, 21, 0};   // Ks 7d 2c
        hand->oop_hand = {48, 44};  // Ac Kc
        hand->hero_pos = 1;
        hand->villain_pos = 5;
        hand->pot = 20;
        hand->stack = 90;
    }

    // Sign-in only sets the token. Every test that expects a request calls it first.
    void sign_in() { states_.get<AuthManager>().lock()->token = kToken; }

    // The command with fixed page texts; what it printed lands in printed_.
    Result<std::vector<std::string>> ask() {
        // Output is caught for this call alone, so printed_ holds only this request's lines.
        CaptureStdout();
        auto answer = get_spot_explanation(
            "BB checks", "Bet 10", "Check 60%", "", "", states_.get<trainer::TrainerHand>(),
            states_.get<TrainerSetting>(), states_.get<AuthManager>(), config_);
        printed_ = GetCapturedStdout();
        EXPECT_EQ(printed_.find("secret"), std::string::npos) << "the token reached the output";
        return answer;
    }

    // Rebuilds the expected prompt from the same hand and page texts, analyzed as "6max", so the
    // test does not copy a long literal.
    std::string prompt() {
        return format_coach_prompt(
            analyze_spot(*states_.get<trainer::TrainerHand>().lock(), "6max"),
            {"BB checks", "Bet 10", "Check 60%", "", ""});
    }

    fakes::FakeServer server_;
    fakes::CoachFake coach_;
    AppState states_;
    CoachConfig config_;
    std::string printed_;
};

// Even when signed out, the summary line is printed before the sign-in check, but no request
// reaches the server.
TEST_F(CoachRequestTest, SignedOutSendsNothing) {
    auto answer = ask();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Not authenticated — please sign in first");
    EXPECT_EQ(printed_,
              "Coach: hand_class=top pair good kicker, texture=dry, user_action=Bet 10, "
              "strategy=Check 60%\n");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CoachRequestTest, AnExplanationComesWithThePromptSent) {
    sign_in();
    auto answer = ask();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (std::vector<std::string>{fakes::CoachFake::kExplanation, prompt()}));
    // The fake records each prompt it accepted after checking the request's form.
    EXPECT_EQ(coach_.prompts(), std::vector<std::string>{prompt()}) << "the fake checked the form";
    const auto request = server_.requests().at(0);
    EXPECT_EQ(nlohmann::json::parse(request.body)["machineId"], "unknown");
    // The log gives the URL called and the reply's status and body.
    EXPECT_NE(printed_.find("Coach: calling Lambda at " + config_.url + "\n"), std::string::npos);
    EXPECT_NE(printed_.find("Coach: Lambda responded with status=200 OK, body={\"explanation\":"),
              std::string::npos)
        << printed_;
}

TEST_F(CoachRequestTest, EachReplyOfTheService) {
    sign_in();
    const std::string html = "<html><body>" + std::string(600, 'x') + "</body></html>";
    // 499 bytes, then a two-byte character across the 500-byte mark, then 99 more.
    const std::string split = std::string(499, 'a') + "\xc3\xa9" + std::string(99, 'b');
    // The byte count makes sure the two-byte character starts at byte 499. The raw text is
    // therefore cut at 499, not 500, so no half character is kept.
    ASSERT_EQ(split.size(), 600u);
    struct Case {
        Reply reply;
        std::string error;
        const char* why;
    };
    // A null explanation counts as missing. A body that fails to parse shows up to its first 500
    // bytes, cut back to a whole character.
    const Case cases[] = {
        {json_reply(200, nlohmann::json::object()), "No explanation in coach response",
         "200 without an explanation"},
        {json_reply(200, {{"explanation", nullptr}, {"error", "x"}}),
         "No explanation in coach response", "null counts as absent"},
        {json_reply(403, {{"error", "Your plan has no coach requests left"}}),
         "Your plan has no coach requests left", "403 with the service's error"},
        {json_reply(500, nlohmann::json::object()), "Coach API error (500 Internal Server Error)",
         "500 without an error"},
        {Reply{502, html, {{"Content-Type", "text/html"}}},
         "Failed to parse coach response: invalid JSON — raw: " + html.substr(0, 500),
         "502 with a page"},
        {Reply{200, split},
         "Failed to parse coach response: invalid JSON — raw: " + split.substr(0, 499),
         "a character across the cut"},
        {json_reply(200, {{"explanation", 7}}),
         "Failed to parse coach response: invalid type: integer `7`, expected a string — raw: "
         "{\"explanation\":7}",
         "an explanation that is not a text"},
    };
    // Each case sets the fake's next reply and sends a fresh request through the same fixture.
    for (const Case& c : cases) {
        coach_.answer(c.reply);
        auto answer = ask();
        ASSERT_FALSE(answer.ok()) << c.why;
        EXPECT_EQ(answer.error(), c.error) << c.why;
    }
}

// Whether the exchange timed out is told by the limit that ended it, never by
// the time it took: in each row one limit or the service ends the exchange in
// a second or two, and the other limit is a minute, far from it either way.
// The row must end long before that minute: one that the wrong limit would end
// fails at the bound below, and is then ended from the service's side.
TEST_F(CoachRequestTest, ATimeOutIsToldByTheLimitThatEndedTheExchange) {
    sign_in();
    // Held in an optional so a hung row can close the port early and end the connect attempt.
    std::optional<fakes::UnansweredPort> unanswered(std::in_place);
    const std::string unanswered_url = unanswered->url();
    Reply stall;
    stall.mode = Reply::Mode::Stall;
    Reply late_drop;
    late_drop.mode = Reply::Mode::Drop;
    // The drop comes after 1500 ms, past the 300 ms connect limit. The connection is already made
    // by then, so the limit that ends it is not a time-out.
    late_drop.delay = 1500ms;
    struct Case {
        std::string url;
        Reply reply;
        std::chrono::milliseconds connect_timeout, timeout;
        const char* error;
        bool whole_error;  // else the start of the error, the client's text following
        const char* why;
    } cases[] = {
        {unanswered_url, {}, 300ms, 60s, kCoachTimedOut, true,
         "connecting outlasts its own limit, long before the whole request's"},
        {server_.url("/"), stall, 60s, 300ms, kCoachTimedOut, true,
         "a stalled reply outlasts the whole"},
        {server_.url("/"), late_drop, 300ms, 60s, "Coach request failed: ", false,
         "a connection closed unanswered, later than the connect limit"},
    };
    for (const Case& c : cases) {
        coach_.answer(c.reply);
        config_.url = c.url;
        config_.connect_timeout = c.connect_timeout;
        config_.timeout = c.timeout;
        // Run on another thread so that a row the wrong limit would end can be cut off at the 5 s
        // bound below.
        auto pending = std::async(std::launch::async, [this] { return ask(); });
        if (pending.wait_for(5s) != std::future_status::ready) {
            // Closing the port and releasing stalled replies ends the hung request, so wait()
            // returns before the failure is reported.
            unanswered.reset();
            server_.release_stalled();
            pending.wait();
            FAIL() << c.why << ": the exchange outlasted its shorter limit";
        }
        auto answer = pending.get();
        ASSERT_FALSE(answer.ok()) << c.why;
        if (c.whole_error) {
            EXPECT_EQ(answer.error(), c.error) << c.why;
        } else {
            EXPECT_TRUE(answer.error().starts_with(c.error)) << c.why << ": " << answer.error();
        }
    }
    // Releases the reply the stall row left open on the server.
    server_.release_stalled();
}

TEST_F(CoachRequestTest, TheBodyIsPrintedEscaped) {
    sign_in();
    // The body holds an escape sequence, a newline followed by a forged log line, and is longer
    // than 500 bytes.
    coach_.answer(Reply{502, "<html>\x1b[2J\nCoach: forged line" + std::string(600, 'x')});
    auto answer = ask();
    ASSERT_FALSE(answer.ok());
    // Control bytes are printed as escapes, so the forged text stays on the body's line and cannot
    // start a log line of its own.
    EXPECT_NE(printed_.find("body=<html>\\x1b[2J\\nCoach: forged line"), std::string::npos)
        << printed_;
    EXPECT_EQ(printed_.find("\nCoach: forged"), std::string::npos) << printed_;
    // The 600 x's would reach past 500 bytes, so no run of 500 can appear after the cut.
    EXPECT_EQ(printed_.find(std::string(500, 'x')), std::string::npos) << "cut to 500 bytes";
}

TEST_F(CoachRequestTest, AnUnreachableServiceIsARequestFailure) {
    sign_in();
    // Port 1 is expected to refuse the connection, which counts as a request failure, not a
    // time-out.
    config_.url = "http://127.0.0.1:1/";
    auto answer = ask();
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("Coach request failed: ")) << answer.error();
}

// Through the dispatcher, a signed-out call is refused with the same text as the direct call
// above.
TEST(CoachCommand, RunsAsATaskAndRejectsWhenSignedOut) {
    CommandHarness app;
    Answer answer = app.call("get_spot_explanation", {{"handHistory", ""},
                                                      {"userAction", ""},
                                                      {"solverStrategy", ""},
                                                      {"heroRangeBreakdown", ""},
                                                      {"villainRangeBreakdown", ""}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Not authenticated — please sign in first");
}

}  // namespace
}  // namespace varnel
