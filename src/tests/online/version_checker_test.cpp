// The version check: the flags and messages over fixed instants (the clock is a parameter of
// the evaluation), the strict record, the version comparison, and the fetch against a fake.

#include "src/online/version_checker.hpp"

#include <gtest/gtest.h>

#include "src/online/http_client.hpp"
#include "src/tests/base/log_capture.hpp"
#include "tests/fakes/fake_server.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using namespace std::chrono;

// The site name is passed to evaluate_update, and both update messages below contain it.
constexpr const char* kSite = "www.varnel.example";
const std::string kRequired = "Update required. Please go to www.varnel.example/downloads";
const std::string kAvailable =
    "Update available. Visit www.varnel.example/downloads for the latest version";
// The messages are compared whole, so any change in their wording fails these tests.
const std::string kUpToDate = "Your version is up to date";

// 2025-06-01T12:00:00Z, 20240 days after the epoch.
const UtcTime kNow = UtcTime(seconds(20240LL * 86400 + 12 * 3600));

// record builds a JSON body carrying every key the strict reader demands. extra is inserted just
// before the closing brace and brings its own leading comma, so a case can add a key, add an
// unknown key or repeat one.
std::string record(const std::string& version, const std::string& minimum,
                   const std::string& minimum_date, const std::string& extra = "") {
    return R"({"version":")" + version + R"(","versionReleaseDate":"2025-05-01",)" +
           R"("releaseNotes":"new things","notes":"n","minimumVersionRequired":")" + minimum +
           R"(","minimumReleaseDate":")" + minimum_date +
           R"(","minimumVersionReleaseNotes":"must have")" + extra + "}";
}

// info runs the record through the same parser the fetch uses, so the evaluation cases work on
// parsed data.
VersionInfo info(const std::string& version, const std::string& minimum,
                 const std::string& minimum_date, const std::string& extra = "") {
    auto parsed = parse_version_info(record(version, minimum, minimum_date, extra));
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return *parsed;
}

// Going by the cases, an update is required when the current version is below the minimum and now
// is at or after the minimum date. It is available when the current version is below the latest.
// The required message wins when both hold, and the up-to-date message shows when neither does.
TEST(VersionCheckTest, FlagsAndMessages) {
    const std::string past = "2025-01-15T00:00:00Z";
    const std::string future = "2025-12-01T00:00:00+02:00";
    // 14:00 at +02:00 is 12:00 UTC, exactly kNow, so this is the tie case.
    const std::string exactly_now = "2025-06-01T14:00:00+02:00";
    // This is one nanosecond after kNow, so now is before the minimum date.
    const std::string a_nanosecond_later = "2025-06-01T12:00:00.000000001Z";
    struct Case {
        VersionInfo info;
        bool required;
        bool available;
        std::string message;
        std::string why;
    } cases[] = {
        {info("1.1.1", "1.0.0", past), false, false, kUpToDate, "current"},
        {info("1.2.0", "1.0.0", past), false, true, kAvailable, "newer out"},
        {info("1.1.1", "1.2.0", future), false, false, kUpToDate, "minimum not yet enforced"},
        {info("1.3.0", "1.2.0", future), false, true, kAvailable, "not enforced: latest decides"},
        {info("1.1.1", "1.2.0", past), true, false, kRequired, "required though not below latest"},
        {info("1.3.0", "1.2.0", past), true, true, kRequired, "required wins over available"},
        {info("1.1.1", "1.2.0", exactly_now), true, false, kRequired, "a tie counts as after"},
        {info("1.1.1", "1.2.0", a_nanosecond_later), false, false, kUpToDate, "just before"},
        {info("1.1.1", "1.1.1", past, R"(,"required":true)"), false, false, kUpToDate,
         "`required` plays no part"},
    };
    // ASSERT keeps the fields below from being read from a failed result.
    for (const Case& c : cases) {
        auto result = evaluate_update(c.info, kNow, kSite);
        ASSERT_TRUE(result.ok()) << c.why << ": " << result.error();
        EXPECT_EQ(result->update_required, c.required) << c.why;
        EXPECT_EQ(result->update_available, c.available) << c.why;
        EXPECT_EQ(result->message, c.message) << c.why;
        // Every case expects 1.1.1 whatever the record says. It is the version both comparisons
        // measure against, so 1.1.1 against 1.2.0 is below.
        EXPECT_EQ(result->current_version, "1.1.1");
        // The date text is handed on as received, +02:00 form included, not rewritten to UTC.
        EXPECT_EQ(result->minimum_release_date, c.info.minimum_release_date)
            << "passed on as received";
    }
}

// The decision is logged as a fixed block of thirteen info lines. Times are printed in the precise
// form: now carries nine fraction digits, while the minimum date 09:30+02:00 is shown converted to
// 07:30 UTC with no fraction.
TEST(VersionCheckTest, LogsTheDecisionInOrder) {
    LogCapture& log = LogCapture::instance();
    log.clear();
    // Adding 123'456'789 ns makes the logged current time show a full nine-digit fraction.
    const UtcTime now = kNow + nanoseconds(123'456'789);
    ASSERT_TRUE(
        evaluate_update(info("1.1.1", "1.2.0", "2025-01-15T09:30:00+02:00"), now, kSite).ok());
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        // The capture is one shared instance, so lines from other targets are skipped and not
        // counted.
        if (line.target != "varnel::version_checker") continue;
        EXPECT_EQ(line.level, spdlog::level::info);
        lines.push_back(line.text);
    }
    const std::vector<std::string> expected = {
        "=== Version Check Results ===",
        "  Current version: 1.1.1",
        "  Latest version: 1.1.1",
        "  Minimum required: 1.2.0",
        "  Current time: 2025-06-01 12:00:00.123456789 UTC",
        "  Minimum release date: 2025-01-15 07:30:00 UTC",
        "  Is after release date: true",
        "  Is below minimum required: true",
        "  Is below latest: false",
        "  Update REQUIRED: true",
        "  Update AVAILABLE: false",
        "  Status: REQUIRED UPDATE",
        "=============================",
    };
    EXPECT_EQ(lines, expected);
}

// Once the JSON is parsed, these escapes are a real line end and a real escape byte. The log must
// write them back as backslash sequences, keeping one entry per line.
TEST(VersionCheckTest, RemoteVersionTextsAreLoggedEscaped) {
    LogCapture& log = LogCapture::instance();
    log.clear();
    // As the JSON record carries them: a line end and a clear-screen escape.
    const std::string forged = R"(1.2\n[2025-06-01T12:00:00Z INFO  varnel] forged\u001b[2J)";
    ASSERT_TRUE(evaluate_update(info(forged, forged, "2025-01-15T00:00:00Z"), kNow, kSite).ok());
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (line.target == "varnel::version_checker") lines.push_back(line.text);
    }
    // Exactly thirteen lines shows the forged text did not add a line of its own.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[2],
              R"(  Latest version: 1.2\n[2025-06-01T12:00:00Z INFO  varnel] forged\x1b[2J)");
    EXPECT_EQ(lines[3],
              R"(  Minimum required: 1.2\n[2025-06-01T12:00:00Z INFO  varnel] forged\x1b[2J)");
}

// The minimum date must be a full RFC 3339 text. A bare date reaches the parser through
// evaluate_update, and the parser's message follows the "Failed to parse date: " prefix.
TEST(VersionCheckTest, BadMinimumDateFails) {
    auto result = evaluate_update(info("1.1.1", "1.0.0", "2025-01-15"), kNow, kSite);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to parse date: premature end of input");
}

// Going by the cases, compare_versions splits on dots and reads each part as an unsigned number,
// allowing one leading plus sign. A part that does not read is removed, so the parts after it move
// up, and missing trailing parts count as 0. For example, "1.1.1-beta" becomes 1.1 and "v1.2"
// becomes 2. 4294967295 is the largest part kept.
TEST(VersionCheckTest, CompareVersions) {
    struct Case {
        std::string a;
        std::string b;
        std::strong_ordering order;
        std::string why;
    } cases[] = {
        {"1.1", "1.1.0", std::strong_ordering::equal, "missing parts are 0"},
        {"1.1.1", "1.1.1-beta", std::strong_ordering::greater, "1-beta is dropped: 1.1"},
        {"v1.2", "2", std::strong_ordering::equal, "v1 is dropped"},
        {"1.10", "1.9", std::strong_ordering::greater, "numbers, not text"},
        {"+1.+2", "1.2", std::strong_ordering::equal, "one plus sign allowed"},
        {"++1", "0", std::strong_ordering::equal, "two plus signs are not a number"},
        {"1..2", "1.2", std::strong_ordering::equal, "empty part dropped"},
        {"1.-1", "1", std::strong_ordering::equal, "negative dropped"},
        {"1.4294967296", "1", std::strong_ordering::equal, "too large dropped"},
        {"1.4294967295", "1.4294967294", std::strong_ordering::greater, "largest kept"},
        {"01.002", "1.2", std::strong_ordering::equal, "leading zeros"},
        {"1.0.0", "1.1.1", std::strong_ordering::less, "less"},
        {"", "0.0", std::strong_ordering::equal, "nothing at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.why;
        // Swapping the arguments must reverse the order. c.order <=> 0 gives c.order back and 0
        // <=> it flips it, so greater becomes less and equal stays equal.
        EXPECT_EQ(compare_versions(c.b, c.a), 0 <=> (c.order <=> 0)) << c.why << " (swapped)";
    }
}

// parse_version_info demands every listed key, even ones the check never uses, and rejects a
// repeated key. A wrong type is reported under the field's name, unknown keys are ignored, and
// `required` may be absent, null or a boolean. Date texts are not checked here: "d" is accepted
// and fails only later, in evaluate_update.
TEST(VersionCheckTest, RecordIsReadStrictly) {
    const std::string good = record("1.2.0", "1.0.0", "2025-01-15T00:00:00Z");
    struct Case {
        std::string body;
        std::string error;  // empty: accepted
        std::string why;
    } cases[] = {
        {good, "", "complete"},
        {record("1", "1", "d", R"(,"required":null)"), "", "null required"},
        {record("1", "1", "d", R"(,"extra":{"x":[1]})"), "", "extra key ignored"},
        {R"({"version":"1","versionReleaseDate":"","releaseNotes":"",)"
         R"("minimumVersionRequired":"1","minimumReleaseDate":"d","minimumVersionReleaseNotes":""})",
         "missing field `notes`", "unused but required"},
        {record("1", "1", "d", R"(,"version":"2")"), "duplicate field `version`", "key twice"},
        {record("1", "1", "d", R"(,"required":"yes")"),
         "field `required`: invalid type: string \"yes\", expected a boolean",
         "required is a boolean"},
        {R"([1,2])", "invalid type: sequence, expected struct VersionInfo", "not an object"},
        {R"({"version":5})", "field `version`: invalid type: integer `5`, expected a string",
         "wrong type"},
        {R"({"version":"1","versionReleaseDate":{"a":1}})",
         "field `versionReleaseDate`: invalid type: map, expected a string",
         "a wrong type names its field"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_version_info(c.body);
        // Success must match an empty expected error, and the message is compared only when
        // parsing fails.
        EXPECT_EQ(parsed.ok(), c.error.empty()) << c.why;
        if (!parsed.ok()) {
            EXPECT_EQ(parsed.error(), c.error) << c.why;
        }
    }
    auto parsed = parse_version_info(good);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->release_notes, "new things");
    EXPECT_EQ(parsed->minimum_version_release_notes, "must have");
    // The good record has no `required` key, so the optional stays empty.
    EXPECT_FALSE(parsed->required.has_value());
}

// Each test gets its own local server and a config whose URL points at that server's /version/
// path.
class CheckVersionUpdateTest : public ::testing::Test {
  protected:
    CheckVersionUpdateTest() {
        config_.url = server_.url("/version/");
        config_.website_host = kSite;
    }
    FakeServer server_;
    VersionCheckConfig config_;
};

// dump writes the result as JSON with its keys in a fixed order, and the whole text is compared,
// so reordering fields fails the test. The server's record then shows a single GET on the
// configured path.
TEST_F(CheckVersionUpdateTest, AnswersTheResultWithItsFieldsInOrder) {
    server_.set_default({.body = record("1.2.0", "1.0.0", "2025-01-15T00:00:00Z")});
    auto result = check_version_update(config_);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(
        result->dump(),
        R"({"update_required":false,"update_available":true,"current_version":"1.1.1",)"
        R"("latest_version":"1.2.0","latest_version_release_date":"2025-05-01",)"
        R"("latest_version_release_notes":"new things","minimum_required":"1.0.0",)"
        R"("minimum_release_date":"2025-01-15T00:00:00Z",)"
        R"("minimum_version_release_notes":"must have",)"
        R"("message":"Update available. Visit www.varnel.example/downloads for the latest version"})");
    // Exactly one request shows the check fetches once, with no retry or second call.
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].method, "GET");
    EXPECT_EQ(server_.requests()[0].target, "/version/");
}

// Each kind of failure carries its own prefix. None of them may reach the decision log, not even a
// bad minimum date, so logging starts only once the date has parsed.
TEST_F(CheckVersionUpdateTest, FailuresRejectAndLogNothing) {
    struct Case {
        std::string url;
        Reply reply;
        std::string error;  // a prefix when it ends in ": "
    } cases[] = {
        {"", {.status = 404, .body = "not json"}, "HTTP error: 404 Not Found"},
        {"", {.status = 503}, "HTTP error: 503 Service Unavailable"},
        {"", {.status = 204}, "Failed to parse response: "},
        {"", {.body = "<html>"}, "Failed to parse response: "},
        {"",
         {.body = record("1", "1", "2025-01-15")},
         "Failed to parse date: premature end of input"},
        {"",
         {.body = std::string(http::kDefaultBodyLimit + 1, ' '), .chunked = true},
         "Failed to fetch version info: response body exceeds the limit of 1048576 bytes"},
        {"http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()) + "/",
         {},
         "Failed to fetch version info: "},
    };
    // The capture is cleared before each case, so a line left by one case can't fail the next.
    LogCapture& log = LogCapture::instance();
    for (const Case& c : cases) {
        log.clear();
        server_.set_default(c.reply);
        // config_.url is not reset between cases. The closed-port case must stay last, or every
        // later case would go to that port too.
        if (!c.url.empty()) config_.url = c.url;
        auto result = check_version_update(config_);
        ASSERT_FALSE(result.ok()) << c.error;
        // Where the rest of the message comes from lower layers, the test only checks the prefix
        // and that something follows it.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
            EXPECT_GT(result.error().size(), c.error.size()) << result.error();
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
        for (const auto& line : log.lines()) EXPECT_NE(line.target, "varnel::version_checker");
    }
}

}  // namespace
}  // namespace varnel
