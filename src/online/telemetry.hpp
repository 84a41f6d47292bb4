#pragma once
// Telemetry: the reports the application sends to the maker's telemetry endpoint.
//
// Usage events (`log_event`, `log_event_with_metadata`), the crash report of the panic hook,
// the simulated error report of `test_backend_error`, the sign-in report, and the hand-history
// upload (`log_history`). Every report is one request on the endpoint's base URL, which ends
// in "/?", with the query built by plain concatenation; every value that comes from outside
// (event type, metadata, e-mail, user id, crash record) is percent-encoded, so no value can
// add a query key or change the path.
//
// Reports other than the history upload are fire-and-forget: the caller logs its local line,
// the request goes to the HTTP client's background thread, and its outcome is only logged
// (target `varnel::log`); nothing is retried, queued or stored. The senders return a future
// that is ready once that outcome is logged, for callers that want to wait (tests); the
// commands drop it. The crash report alone blocks, since the hook must not return before it.
//
// A machine without a readable machine id sends, in place of it, the current Unix time in
// seconds, "-" and a random unsigned 32-bit number, made anew for every report; the history
// upload sends "unknown" instead.

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/base/endpoints.hpp"
#include "src/online/machine_id.hpp"

namespace varnel {

using quillet::Result;

// Where the reports go and where the machine id is read from.
struct TelemetryConfig {
    std::string base_url{endpoints::kTelemetryUrl};
    std::vector<std::filesystem::path> machine_id_files{kMachineIdFiles.begin(),
                                                        kMachineIdFiles.end()};
};

// The machine id, or the per-report stand-in described above.
std::string telemetry_machine_id(const TelemetryConfig& config = {});

// Commands. Each answers before any network work is done, except `log_history`, which answers
// once the upload has been answered or has failed; none of them fails on the network.
Result<void> log_event(const std::string& event_type, const TelemetryConfig& config = {});
Result<void> log_event_with_metadata(const std::string& event_type, const std::string& metadata,
                                     const TelemetryConfig& config = {});
// Always fails, with kTestErrorText, after starting the simulated error report.
Result<void> test_backend_error(const TelemetryConfig& config = {});
Result<void> log_history(const std::string& user_email, const std::string& hand_json,
                         const TelemetryConfig& config = {});

inline constexpr const char* kTestErrorText =
    "Simulated test error from test_backend_error: nothing is wrong";

// Senders.
std::future<void> send_event(const std::string& event_type,
                             const std::optional<std::string>& metadata,
                             const TelemetryConfig& config = {});
std::future<void> send_test_error(const std::string& metadata, const TelemetryConfig& config = {});
// Logs the sign-in locally and starts `send_sign_in_event`; never waits for it.
void log_sign_in(const std::string& email, const std::string& user_id,
                 const TelemetryConfig& config = {});
std::future<void> send_sign_in_event(const std::string& email, const std::string& user_id,
                                     const TelemetryConfig& config = {});
// Blocks until the report has been answered or has failed (the client's time-outs bound it).
void send_crash_report(const std::string& message, const std::string& location,
                       const TelemetryConfig& config = {});

}  // namespace varnel
