// Telemetry reports against a loopback fake of the endpoint: the exact request of each report,
// the local log lines, and what happens when the endpoint is slow, failing or unreachable.
// Encoded values are checked by decoding them again, record texts by reading them back as JSON.

#include "src/online/telemetry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>

#include "src/base/crash_hook.hpp"
#include "src/online/http_client.hpp"
#include "src/tests/base/log_capture.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel {
namespace {

using fakes::FakeServer;
using fakes::RecordedRequest;
using fakes::Reply;
using Level = spdlog::level::level_enum;
using namespace std::chrono_literals;

// Matches the bracketed UTC timestamp, with its trailing space, that opens a local log line.
// Patterns put it first, and regex_match then needs the whole line to fit.
const std::string kStamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\] )";

// The success line of a usage event, as a pattern.
std::string sent(const std::string& type) {
    // LogCapture::literal escapes the text, so its dots and parentheses match only themselves.
    return LogCapture::literal("Successfully sent event to Lambda: " + type + " (OS: linux)");
}

// Turns each "%XX" into the byte with that hex value and copies every other character as it is, so
// "a%20b" gives "a b". A '%' among the last two characters has no two digits after it and is
// copied unchanged.
std::string percent_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits just read. The loop's own increment has already moved past
            // the '%'.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of `key` in a target "/?k=v&k=v/" (without the final "/").
std::string query_value(std::string target, const std::string& key) {
    // The trailing "/" of a report URL is dropped first, so the last value in the query does not
    // carry it.
    if (target.ends_with('/')) target.pop_back();
    const auto at = target.find(key + "=");
    // None of the expected values in these tests equals this, so a missing key fails the
    // comparison instead of matching an empty value.
    if (at == std::string::npos) return "<absent>";
    const auto start = at + key.size() + 1;
    // When no '&' follows, find gives npos and the unsigned subtraction wraps to a huge count,
    // which substr clamps to the end. For "/?event_type=A&os=linux/" and key "os", the result is
    // "linux".
    return target.substr(start, target.find('&', start) - start);
}

// Each test gets its own fake endpoint, a machine-id file named after the process id, and a
// configuration pointing at both.
class TelemetryTest : public ::testing::Test {
  protected:
    TelemetryTest() {
        // LogCapture is one shared instance, so lines left by an earlier test are cleared before
        // this one runs.
        log_.clear();
        // The id is written with leading blanks and a newline. Every expected target carries plain
        // "0123abcd", so the reader must trim them.
        std::ofstream(id_file_) << "  0123abcd\n";
        // The base URL ends in "/?", so the report's query keys follow directly and every recorded
        // target begins "/?".
        config_.base_url = server_.url("/?");
        // The first path does not exist, so the "0123abcd" seen in every target shows that the
        // reader passes over an unreadable path and uses the next one.
        config_.machine_id_files = {"/nonexistent/machine-id", id_file_};
    }
    // Removes the file the constructor wrote, so a later run cannot read a stale id.
    ~TelemetryTest() override { std::filesystem::remove(id_file_); }

    // A configuration whose machine id cannot be read.
    TelemetryConfig without_machine_id() const {
        TelemetryConfig config = config_;
        config.machine_id_files = {"/nonexistent/machine-id"};
        return config;
    }
    // A configuration aimed at fakes::closed_loopback_port(), for reports whose send must fail to
    // connect.
    TelemetryConfig unreachable() const {
        TelemetryConfig config = config_;
        config.base_url =
            "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/?";
        return config;
    }

    // Exactly one line matches `pattern` (ECMAScript), at `level` under `varnel::log`.
    void expect_line(const std::string& pattern, Level level) {
        // Counts every matching line rather than stopping at the first. A line logged twice
        // therefore fails the final check even when both copies have the right level and target.
        int matches = 0;
        for (const auto& line : log_.lines()) {
            // regex_match needs the whole line to fit, so a pattern that matches only part of a
            // line does not count.
            if (!std::regex_match(line.text, std::regex(pattern))) continue;
            ++matches;
            EXPECT_EQ(line.level, level) << line.text;
            EXPECT_EQ(line.target, "varnel::log") << line.text;
        }
        EXPECT_EQ(matches, 1) << pattern;
    }

    // A reference to the singleton, not a copy, so clearing it clears the log for every user of
    // LogCapture.
    LogCapture& log_ = LogCapture::instance();
    FakeServer server_;
    // The process id in the name stops two test processes running at once from writing the same
    // file.
    std::filesystem::path id_file_ = std::filesystem::temp_directory_path() /
                                     ("varnel-machine-id-" + std::to_string(::getpid()));
    TelemetryConfig config_;
};

// The whole target is compared, which fixes the key order (event_type, machine_id, version,
// metadata when given, then os), the trailing "/" and the encoding. In the last row, '&' and '='
// inside the type are encoded, so no extra key appears.
TEST_F(TelemetryTest, UsageEventUrls) {
    struct Case {
        std::string type;
        std::optional<std::string> metadata;
        std::string target;
        std::string why;
    } cases[] = {
        {"APP_OPEN", std::nullopt,
         "/?event_type=APP_OPEN&machine_id=0123abcd&version=1.1.1&os=linux/", "no metadata"},
        {"ERROR", R"({"msg":"bad thing","code":7})",
         "/?event_type=ERROR&machine_id=0123abcd&version=1.1.1"
         "&metadata=%7B%22msg%22%3A%22bad%20thing%22%2C%22code%22%3A7%7D&os=linux/",
         "metadata between version and os, encoded"},
        {"", std::nullopt, "/?event_type=&machine_id=0123abcd&version=1.1.1&os=linux/",
         "empty type"},
        {"A&os=evil", std::nullopt,
         "/?event_type=A%26os%3Devil&machine_id=0123abcd&version=1.1.1&os=linux/",
         "a type cannot add query keys"},
    };
    for (const Case& c : cases) {
        // get() blocks until the send has finished, so the request is already recorded when back()
        // reads it.
        send_event(c.type, c.metadata, config_).get();
        EXPECT_EQ(server_.requests().back().target, c.target) << c.why;
        EXPECT_EQ(server_.requests().back().method, "GET");
    }
}

// log_event returns before its send is done. The command's line is there at once, but the send's
// lines have to be waited for. Unknown types, including a known name in lower case, still get
// sent, with a warning.
TEST_F(TelemetryTest, LogEventLinesAndLevels) {
    struct Case {
        std::string type;
        std::string text;
        Level level;
    } cases[] = {
        {"APP_OPEN", "Application opened", Level::info},
        {"TRAINER_PLAY", "Trainer play started", Level::info},
        {"SOLVER_SOLVE", "Solver solve started", Level::info},
        {"PREFLOP_VIEW", "Preflop viewer opened", Level::info},
        {"ERROR", "Error event logged", Level::err},
        {"CRASH", "Crash event logged", Level::err},
        {"app_open", "Unknown event type: app_open", Level::warn},
        {"Foo", "Unknown event type: Foo", Level::warn},
    };
    for (const Case& c : cases) {
        log_.clear();
        ASSERT_TRUE(log_event(c.type, config_).ok());
        expect_line(kStamp + c.text, c.level);
        // Waiting for the success line means the send has finished, so the "Sending" line checked
        // next is already in the log.
        ASSERT_TRUE(log_.wait_for(sent(c.type))) << c.type;
        expect_line(LogCapture::literal("Sending event to Lambda URL: " + config_.base_url +
                                        "event_type=" + c.type +
                                        "&machine_id=0123abcd&version=1.1.1&os=linux/"),
                    Level::info);
    }
}

// ERROR and CRASH write the metadata after their own prefix at error level. Any other type writes
// "Event <type>: " at info.
TEST_F(TelemetryTest, LogEventWithMetadataLines) {
    const std::string metadata = R"({"where":"results"})";
    struct Case {
        std::string type;
        std::string text;
        Level level;
    } cases[] = {
        {"ERROR", "Error: " + metadata, Level::err},
        {"CRASH", "Crash: " + metadata, Level::err},
        {"APP_OPEN", "Event APP_OPEN: " + metadata, Level::info},
    };
    for (const Case& c : cases) {
        log_.clear();
        ASSERT_TRUE(log_event_with_metadata(c.type, metadata, config_).ok());
        expect_line(kStamp + LogCapture::literal(c.text), c.level);
        ASSERT_TRUE(log_.wait_for(sent(c.type)));
        // Decoding the metadata value taken off the wire must give back the original JSON text
        // byte for byte.
        EXPECT_EQ(percent_decode(query_value(server_.requests().back().target, "metadata")),
                  metadata);
    }
}

TEST_F(TelemetryTest, CommandAnswersBeforeADelayedReply) {
    // The reply waits for the test. A command that waited for it would come back only when
    // the client gave up, with the send's outcome already logged.
    server_.set_default({.body = "ok", .mode = Reply::Mode::Hold});
    ASSERT_TRUE(log_event("APP_OPEN", config_).ok());

    // The request is on the wire, its reply still held back.
    EXPECT_EQ(server_.wait_for_requests(1, 60s).size(), 1u);
    // A zero wait only looks at lines already captured. The pattern covers both outcomes, so this
    // proves the command returned before the send finished either way.
    EXPECT_FALSE(log_.wait_for("(Successfully sent|Failed to send) event to Lambda: .*", 0ms));
    // Letting the held reply go is what lets the send finish and log its success.
    server_.release_held();
    EXPECT_TRUE(log_.wait_for(sent("APP_OPEN")));
}

TEST_F(TelemetryTest, FailedSendIsAWarningAndAnErrorStatusCountsAsSent) {
    ASSERT_TRUE(log_event("APP_OPEN", unreachable()).ok());
    // ".+" requires a non-empty reason after the colon.
    const auto failed = log_.wait_for("Failed to send event to Lambda: .+");
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->level, Level::warn);

    // A 500 reply completes the exchange and is logged as sent, just like a 200. The warning above
    // came from the connection itself failing.
    server_.set_default({.status = 500, .body = "oops"});
    ASSERT_TRUE(log_event("SOLVER_SOLVE", config_).ok());
    EXPECT_TRUE(log_.wait_for(sent("SOLVER_SOLVE")));
}

// With no readable id file, each report makes a fresh id of ten digits, a dash and one to ten more
// digits. Three reports of two kinds give three different ids.
TEST_F(TelemetryTest, UnreadableMachineIdIsReplacedAnewForEveryReport) {
    const TelemetryConfig config = without_machine_id();
    send_event("APP_OPEN", std::nullopt, config).get();
    send_event("APP_OPEN", std::nullopt, config).get();
    send_sign_in_event("a@b.c", "u", config).get();
    const auto requests = server_.requests();
    // Both send_event calls and send_sign_in_event are waited on with get(), so all three requests
    // are recorded by now.
    ASSERT_EQ(requests.size(), 3u);
    std::set<std::string> ids;
    for (const RecordedRequest& request : requests) {
        const std::string id = query_value(request.target, "machine_id");
        EXPECT_TRUE(std::regex_match(id, std::regex(R"(\d{10}-\d{1,10})"))) << id;
        ids.insert(id);
    }
    // The set collapses duplicates, so a size of three means no id was reused.
    EXPECT_EQ(ids.size(), 3u);
}

// Crash targets differ from usage events: os comes before metadata and there is no version key.
// The messages hold quotes, backslashes, a newline, a tab, a control byte and a four-byte UTF-8
// character, and each must survive JSON escaping and then percent-encoding.
TEST_F(TelemetryTest, CrashRecordReadsBackWhateverThePanicSaid) {
    struct Case {
        std::string message;
        std::string location;
    } cases[] = {
        {"plain", "src/game.cpp:10:5"},
        {"say \"no\"", "unknown location"},
        {"C:\\path\\file and a\nline break\tand tab", "a.cpp:1:1"},
        {"control \x01 byte, emoji \xF0\x9F\x98\x80", "b.cpp:2:2"},
    };
    for (const Case& c : cases) {
        send_crash_report(c.message, c.location, config_);
        // Nothing waits before the last request is read, so send_crash_report has already made its
        // request by the time it returns.
        const std::string target = server_.requests().back().target;
        ASSERT_TRUE(target.starts_with("/?event_type=CRASH&machine_id=0123abcd&os=linux&metadata="))
            << target;
        EXPECT_TRUE(target.ends_with("/"));
        EXPECT_EQ(target.find("version"), std::string::npos);
        const std::string record = percent_decode(query_value(target, "metadata"));
        // The record must start with "message". The parse below checks the content but not the key
        // order.
        EXPECT_TRUE(record.starts_with(R"({"message":")")) << record;
        const auto parsed = nlohmann::json::parse(record);
        EXPECT_EQ(parsed.at("message"), c.message);
        EXPECT_EQ(parsed.at("location"), c.location);
        // Exactly two keys, so nothing besides message and location is added.
        EXPECT_EQ(parsed.size(), 2u);
    }
    // With a zero wait, the success line must already be in the log when the loop ends.
    EXPECT_TRUE(log_.wait_for("Successfully sent crash log to Lambda", 0ms));
}

// The panic path end to end, in a child process: the hook logs, reports through the
// installed reporter, and only then aborts. The child's fake prints what it received.
class CrashReportDeathTest : public TelemetryTest {
  protected:
    CrashReportDeathTest() {
        // In threadsafe style each death test re-runs the test binary. The child builds its own
        // fixture, fake server and id file before the statement runs.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // EXPECT_DEATH matches against the child's stderr, so each request the child's fake
        // receives is printed there and becomes part of that match.
        server_.on_request([](const RecordedRequest& request) {
            std::fprintf(stderr, "FAKE GOT %s %s\n", request.method.c_str(),
                         request.target.c_str());
        });
    }
};

TEST_F(CrashReportDeathTest, PanicSendsOneCrashReportThenAborts) {
    // The pattern needs, in this order, the hook's CRASH line with the panic site, the fake's note
    // of one GET carrying the encoded record, and the success line, all before the abort ends the
    // child. JSON escapes the quotes before percent-encoding, so they appear as %5C%22.
    EXPECT_DEATH(
        {
            set_crash_reporter([this](const std::string& message, const std::string& location) {
                send_crash_report(message, location, config_);
            });
            panic("broken \"invariant\"");
        },
        "CRASH: broken \"invariant\" at .*telemetry_test.cpp:[0-9]+:[0-9]+.*"
        "FAKE GOT GET /\\?event_type=CRASH&machine_id=0123abcd&os=linux&metadata="
        "%7B%22message%22%3A%22broken%20%5C%22invariant%5C%22%22%2C%22location%22%3A%22[^ ]*"
        "telemetry_test.cpp%3A[0-9]+%3A[0-9]+%22%7D/\n"
        ".*Successfully sent crash log to Lambda");
}

TEST_F(CrashReportDeathTest, WithTheServerDownTheHookLogsTheFailureAndAborts) {
    const TelemetryConfig down = unreachable();
    // The abort still follows a failed send: the pattern needs the CRASH line and then the failure
    // line.
    EXPECT_DEATH(
        {
            set_crash_reporter([down](const std::string& message, const std::string& location) {
                send_crash_report(message, location, down);
            });
            panic("boom");
        },
        "CRASH: boom at .*Failed to send crash log to Lambda: .+");
}

// The email and user id are percent-encoded in the target ('+' as %2B, '@' as %40, '&' as %26) but
// written raw in the log lines. Like the crash report, sign-in has no version key.
TEST_F(TelemetryTest, SignInReportEncodesTheWireButNotTheLog) {
    // log_sign_in returns before the send finishes, so the success line is waited for before the
    // requests are read.
    log_sign_in("a+b@x.io", "user_2x&y", config_);
    ASSERT_TRUE(log_.wait_for(
        LogCapture::literal("Successfully sent sign-in event to Lambda for user: a+b@x.io")));
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target,
              "/?event_type=SIGNIN_SUCCESS&machine_id=0123abcd&os=linux"
              "&user_email=a%2Bb%40x.io&user_id=user_2x%26y/");
    expect_line(kStamp + R"(User signed in successfully: a\+b@x\.io)", Level::info);
    // No kStamp here: regex_match needs the whole line to be exactly this, two leading spaces
    // included.
    expect_line("  - User ID: user_2x&y", Level::info);
    expect_line("Sending sign-in event to Lambda", Level::info);

    // A sign-in whose send cannot connect ends in a warning, just as a usage event does.
    log_sign_in("c@d.e", "u", unreachable());
    const auto failed = log_.wait_for("Failed to send sign-in event to Lambda: .+");
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->level, Level::warn);
}

// The command gives kTestErrorText as its error even though the endpoint took the report and the
// success line is logged.
TEST_F(TelemetryTest, TestBackendErrorRejectsEvenWhenDelivered) {
    auto result = test_backend_error(config_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kTestErrorText);
    ASSERT_TRUE(log_.wait_for("Successfully sent test error to Lambda"));
    const std::string target = server_.requests().back().target;
    EXPECT_TRUE(target.starts_with("/?event_type=ERROR&machine_id=0123abcd&os=linux&metadata="));
    // ordered_json keeps keys in the order they were sent, so begin() is the first key on the
    // wire.
    const auto record =
        nlohmann::ordered_json::parse(percent_decode(query_value(target, "metadata")));
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record.begin().key(), "message");
    EXPECT_EQ(record.at("context"), "test_backend_error command");
    EXPECT_EQ(record.at("error_type"), "simulated");
    bool announced = false;
    // Passes if at least one captured line was logged at error level.
    for (const auto& line : log_.lines()) announced = announced || line.level == Level::err;
    EXPECT_TRUE(announced);
}

TEST_F(TelemetryTest, HistoryUploadPostsTheHandAsIsAndWaitsForTheReply) {
    const std::string hand = R"({"hand":1,"actions":["Bet 33%","Call"],"note":"é"})";
    // Held back long enough that an upload which did not wait for it would return first.
    server_.set_default({.body = "stored", .delay = 400ms});
    // The reply is held back 400ms and the checks below do not wait, so log_history must return
    // only after the reply has been logged.
    ASSERT_TRUE(log_history("a+b@x.io", hand, config_).ok());
    // The status is logged with its reason phrase, and the body on a line of its own.
    expect_line("History lambda response status: 200 OK", Level::info);
    expect_line("History lambda response: stored", Level::info);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // History uses POST and puts user_email before os. Unlike the other reports, it has no version
    // and no trailing "/".
    EXPECT_EQ(requests[0].target,
              "/?event_type=HISTORY&machine_id=0123abcd&user_email=a%2Bb%40x.io&os=linux");
    // The body arrives byte for byte, with its percent sign and UTF-8 character, and no encoding.
    EXPECT_EQ(requests[0].body, hand);
    // The client sends the POST without Content-Type or Expect headers.
    EXPECT_FALSE(requests[0].has_header("Content-Type"));
    EXPECT_FALSE(requests[0].has_header("Expect"));
    expect_line(R"(log_history called for user: a\+b@x\.io)", Level::info);
    // The logged URL is the one that was sent, so the email appears encoded here, while the line
    // checked above shows it raw.
    expect_line(R"(Sending history to Lambda URL: http://127\.0\.0\.1:\d+/\?event_type=HISTORY&)"
                R"(machine_id=0123abcd&user_email=a%2Bb%40x\.io&os=linux)",
                Level::info);
}

TEST_F(TelemetryTest, HistoryUploadOutcomes) {
    struct Case {
        TelemetryConfig config;
        Reply reply;
        std::vector<std::pair<std::string, Level>> lines;
        std::string why;
    } cases[] = {
        {config_,
         {.status = 500, .body = "oops"},
         {{"History lambda response status: 500 Internal Server Error", Level::info},
          {"History lambda response: oops", Level::info}},
         "an error status is logged like any reply"},
        {config_,
         {.status = 502, .body = "0123456789", .mode = Reply::Mode::BreakOffBody},
         {{"History lambda response status: 502 Bad Gateway", Level::info},
          {"Failed to read history response: .+", Level::warn}},
         "a body that breaks off"},
        {unreachable(),
         {},
         {{"Failed to send history to Lambda: .+", Level::warn}},
         "network down"},
        {config_,
         {.body = std::string(http::kDefaultBodyLimit + 1, 'x'), .chunked = true},
         {{"Failed to send history to Lambda: response body exceeds the limit of 1048576 bytes",
           Level::warn}},
         "a reply without end stops at the limit"},
        {config_,
         {.body = "ok\n[2025-01-01T00:00:00Z INFO  varnel] forged" + std::string(1000, 'x')},
         {{R"(History lambda response: ok\\n\[2025-01-01T00:00:00Z INFO  varnel\] forged)"
           R"(x{211}… \(1045 bytes\))",
           Level::info}},
         "a reply body is logged escaped and cut short"},
    };
    // In every row log_history returns ok; only the log lines differ. The chunked row gives no
    // length up front, so reading stops once the body passes http::kDefaultBodyLimit. The last
    // body is 45 bytes before a run of 1000 x's, 1045 bytes in all. The log keeps the first 256
    // bytes (45 plus 211 x's), writes the newline as "\n" so the body cannot start a line of its
    // own, and ends with "…" and the full size.
    for (const Case& c : cases) {
        log_.clear();
        server_.set_default(c.reply);
        // Every row posts an empty body; only the reply and the configuration change.
        ASSERT_TRUE(log_history("a@b.c", "", c.config).ok()) << c.why;
        for (const auto& [pattern, level] : c.lines) expect_line(pattern, level);
    }
}

TEST_F(TelemetryTest, HistoryUploadSendsUnknownWithoutMachineId) {
    // Where usage events make a fresh id each time, history sends the literal "unknown" on every
    // call when no id can be read.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(log_history("a@b.c", "{}", without_machine_id()).ok());
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_EQ(query_value(request.target, "machine_id"), "unknown");
}

}  // namespace
}  // namespace varnel
