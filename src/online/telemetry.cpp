/*
 * Sends the application's telemetry reports as requests on config.base_url, with the query built
 * by concatenation. Fire-and-forget reports go through send_get, which turns the HTTP client's
 * callback into a future that is ready once the outcome line is logged. The crash report and the
 * history upload use the blocking fetch instead. Each report asks telemetry_machine_id for its id.
 * Local log lines carry event_timestamp from utc_time.
 */
#include "src/online/telemetry.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "src/base/app_info.hpp"
#include "src/base/log.hpp"
#include "src/base/loggable.hpp"
#include "src/online/http_client.hpp"
#include "src/online/percent_encoding.hpp"
#include "src/online/utc_time.hpp"

namespace varnel {
namespace {

// Sent as the "os" query value of every report, and named in the success line of send_event.
constexpr const char* kOs = "linux";

// Every field written without blanks, in this order.
constexpr const char* kTestErrorRecord =
    R"({"message":"Simulated test error raised from the test_backend_error command",)"
    R"("context":"test_backend_error command","error_type":"simulated"})";

// Every local and outcome line of this file goes to the logger of LogTarget::kLog.
spdlog::logger& log() {
    return logger(LogTarget::kLog);
}

// Sends a GET whose answer is not read; `outcome` logs how it went, on the client's thread.
std::future<void> send_get(std::string url,
                           std::function<void(const http::Result<http::Response>&)> outcome) {
    // The promise is shared with the callback so it outlives this function and stays alive until
    // the client calls back.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    http::Request request;
    request.url = std::move(url);
    http::fetch_async(std::move(request),
                      [done, outcome = std::move(outcome)](http::Result<http::Response> response) {
                          // The outcome runs before set_value, so a caller waiting on the future
                          // finds the outcome line already logged.
                          outcome(response);
                          done->set_value();
                      });
    return future;
}

}  // namespace

// Uses the id read from the configured files when there is one. Otherwise it builds a fallback: at
// Unix second 1700000000 with a draw of 42 it returns "1700000000-42". Every call draws again, so
// two reports from one machine without an id file carry different ids.
std::string telemetry_machine_id(const TelemetryConfig& config) {
    if (auto id = machine_id(config.machine_id_files)) return *id;
    // One generator per thread, seeded on first use in that thread, so concurrent reports never
    // share generator state.
    thread_local std::mt19937 random{std::random_device{}()};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // mt19937 yields values below 2^32, so the cast loses nothing and selects the unsigned
    // to_string overload.
    return std::to_string(seconds) + "-" + std::to_string(static_cast<std::uint32_t>(random()));
}

// The fixed table only chooses the local line and its level. An unknown type gets a warning but is
// still sent unchanged. The command returns success whatever the network does.
Result<void> log_event(const std::string& event_type, const TelemetryConfig& config) {
    struct Known {
        const char* type;
        const char* text;
        spdlog::level::level_enum level;
    };
    // The lookup is a linear find_if with exact, case-sensitive comparison, so the order of
    // entries does not matter.
    static constexpr Known kKnown[] = {
        {"APP_OPEN", "Application opened", spdlog::level::info},
        {"TRAINER_PLAY", "Trainer play started", spdlog::level::info},
        {"SOLVER_SOLVE", "Solver solve started", spdlog::level::info},
        {"PREFLOP_VIEW", "Preflop viewer opened", spdlog::level::info},
        {"ERROR", "Error event logged", spdlog::level::err},
        {"CRASH", "Crash event logged", spdlog::level::err},
    };
    const std::string stamp = event_timestamp();
    const auto* known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                     [&](const Known& k) { return event_type == k.type; });
    if (known != std::end(kKnown)) {
        log().log(known->level, "[{}] {}", stamp, known->text);
    } else {
        log().warn("[{}] Unknown event type: {}", stamp, event_type);
    }
    (void)send_event(event_type, std::nullopt, config);
    return {};
}

// ERROR and CRASH are logged at error level. Any other type, known or not, is logged at info. The
// metadata appears verbatim in the local line and percent-encoded in the query.
Result<void> log_event_with_metadata(const std::string& event_type, const std::string& metadata,
                                     const TelemetryConfig& config) {
    const std::string stamp = event_timestamp();
    if (event_type == "ERROR") {
        log().error("[{}] Error: {}", stamp, metadata);
    } else if (event_type == "CRASH") {
        log().error("[{}] Crash: {}", stamp, metadata);
    } else {
        log().info("[{}] Event {}: {}", stamp, event_type, metadata);
    }
    (void)send_event(event_type, metadata, config);
    return {};
}

std::future<void> send_event(const std::string& event_type,
                             const std::optional<std::string>& metadata,
                             const TelemetryConfig& config) {
    // Only the event type and metadata are encoded; the machine id and kAppVersion go in as they
    // are. For "APP_OPEN" without metadata the query reads
    // event_type=APP_OPEN&machine_id=...&version=...&os=linux/.
    std::string url = config.base_url + "event_type=" + percent_encode(event_type) +
                      "&machine_id=" + telemetry_machine_id(config) + "&version=" + kAppVersion;
    if (metadata) url += "&metadata=" + percent_encode(*metadata);
    // The "/" follows the os value, so it ends the query of every event.
    url += std::string("&os=") + kOs + "/";
    // The whole URL, metadata included, is logged before the request is started.
    log().info("Sending event to Lambda URL: {}", url);
    // event_type is captured by value because the callback runs on the client's thread after this
    // function has returned.
    return send_get(std::move(url), [event_type](const http::Result<http::Response>& response) {
        if (!response.ok()) {
            log().warn("Failed to send event to Lambda: {}", response.error());
        } else {
            log().info("Successfully sent event to Lambda: {} (OS: {})", event_type, kOs);
        }
    });
}

// Unlike send_event, this sends no version key and puts os before metadata. The caller's thread is
// held until fetch returns.
void send_crash_report(const std::string& message, const std::string& location,
                       const TelemetryConfig& config) {
    // Written by the JSON writer, so quotes, backslashes and line breaks in a panic message
    // still give a record that reads back; invalid UTF-8 is replaced rather than thrown on,
    // since this runs inside the panic hook.
    const nlohmann::ordered_json record = {{"message", message}, {"location", location}};
    http::Request request;
    // dump(-1) gives the compact form, and ordered_json keeps message before location. A message
    // a"b at x:1 becomes {"message":"a\"b","location":"x:1"} before it is encoded.
    request.url = config.base_url + "event_type=CRASH&machine_id=" + telemetry_machine_id(config) +
                  "&os=" + kOs + "&metadata=" +
                  percent_encode(record.dump(-1, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace)) +
                  "/";
    // This call is synchronous: it returns only once the endpoint has answered or the request has
    // failed.
    const auto response = http::fetch(request);
    if (!response.ok()) {
        log().error("Failed to send crash log to Lambda: {}", response.error());
    } else {
        log().error("Successfully sent crash log to Lambda");
    }
}

// Logs first and then starts the fixed record's report. It always returns the failure with
// kTestErrorText, whatever the network outcome.
Result<void> test_backend_error(const TelemetryConfig& config) {
    log().error("Simulating a test backend error from the test_backend_error command");
    (void)send_test_error(kTestErrorRecord, config);
    return quillet::fail(kTestErrorText);
}

std::future<void> send_test_error(const std::string& metadata, const TelemetryConfig& config) {
    // The event type is fixed to ERROR, and no version key is sent.
    std::string url = config.base_url +
                      "event_type=ERROR&machine_id=" + telemetry_machine_id(config) + "&os=" + kOs +
                      "&metadata=" + percent_encode(metadata) + "/";
    return send_get(std::move(url), [](const http::Result<http::Response>& response) {
        if (!response.ok()) {
            log().error("Failed to send test error to Lambda: {}", response.error());
        } else {
            log().info("Successfully sent test error to Lambda");
        }
    });
}

// The e-mail appears in the local line; the user id is logged on a line of its own.
void log_sign_in(const std::string& email, const std::string& user_id,
                 const TelemetryConfig& config) {
    log().info("[{}] User signed in successfully: {}", event_timestamp(), email);
    log().info("  - User ID: {}", user_id);
    (void)send_sign_in_event(email, user_id, config);
}

std::future<void> send_sign_in_event(const std::string& email, const std::string& user_id,
                                     const TelemetryConfig& config) {
    // Both the e-mail and the user id are percent-encoded. Unlike send_event, the URL itself is
    // not logged.
    std::string url = config.base_url +
                      "event_type=SIGNIN_SUCCESS&machine_id=" + telemetry_machine_id(config) +
                      "&os=" + kOs + "&user_email=" + percent_encode(email) +
                      "&user_id=" + percent_encode(user_id) + "/";
    log().info("Sending sign-in event to Lambda");
    // The e-mail is captured by value for the success line, which runs on the client's thread
    // after return.
    return send_get(std::move(url), [email](const http::Result<http::Response>& response) {
        if (!response.ok()) {
            log().warn("Failed to send sign-in event to Lambda: {}", response.error());
        } else {
            log().info("Successfully sent sign-in event to Lambda for user: {}", email);
        }
    });
}

// A blocking POST whose body is hand_json, unchanged. Without a readable machine id it sends
// "unknown", not the generated fallback. It returns success in every case, so the network never
// fails the command.
Result<void> log_history(const std::string& user_email, const std::string& hand_json,
                         const TelemetryConfig& config) {
    log().info("log_history called for user: {}", user_email);
    http::Request request;
    request.method = http::Method::Post;
    request.url = config.base_url + "event_type=HISTORY&machine_id=" +
                  machine_id(config.machine_id_files).value_or("unknown") +
                  "&user_email=" + percent_encode(user_email) + "&os=" + kOs;
    request.body = hand_json;
    log().info("Sending history to Lambda URL: {}", request.url);

    const auto response = http::fetch(request);
    if (!response.ok()) {
        log().warn("Failed to send history to Lambda: {}", response.error());
        // A failed request is only logged; the command still succeeds.
        return {};
    }
    // The status is logged but not checked, so a non-2xx answer still goes on to have its body
    // logged.
    log().info("History lambda response status: {}", http::status_text(response->status));
    if (response->body_error) {
        log().warn("Failed to read history response: {}", *response->body_error);
    } else {
        // The response text is passed through loggable before it reaches the log.
        log().info("History lambda response: {}", loggable(response->text()));
    }
    return {};
}

}  // namespace varnel
