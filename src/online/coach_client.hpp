#pragma once
// The coach service: a written explanation of the user's decision at a trainer
// spot, asked with the signed-in user's bearer token.
//
// One POST of {"userPrompt", "machineId", "os": "linux"} (compact JSON, keys in
// that order) to the endpoint, with a time-out for the whole exchange. The reply
// `CoachResponse` is an object (or a two-element array) with the optional texts
// "explanation" and "error"; null counts as absent. Every outcome other than an
// explanation under a 2xx status is an error text for the page. Progress lines
// go to standard output with the body made loggable (its first 500 bytes, cut at
// a character boundary, control characters escaped); no part of the token is
// ever printed. The configured time-out bounds connecting too.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/base/endpoints.hpp"
#include "src/online/machine_id.hpp"

namespace varnel {

inline constexpr std::size_t kCoachBodyPrefixBytes = 500;
inline constexpr const char* kCoachTimedOut = "Timed out, try again later!";

struct CoachConfig {
    std::string url{endpoints::kCoachUrl};
    std::chrono::milliseconds timeout{120'000};  // the whole request
    // Connecting, which the whole request's limit bounds too; shorter only in
    // tests, so that a failure can be told from a time-out by more than a clock.
    std::chrono::milliseconds connect_timeout{120'000};
    std::vector<std::filesystem::path> machine_id_files{kMachineIdFiles.begin(),
                                                        kMachineIdFiles.end()};
};

struct CoachResponse {
    std::optional<std::string> explanation;
    std::optional<std::string> error;
};

struct CoachAnswer {
    std::string explanation;
    std::string prompt;  // as sent
};

// Read strictly (a key given twice, a wrong type or text after the value is an
// error); other keys are ignored. Errors are the JSON reader's texts.
quillet::Result<CoachResponse> parse_coach_response(std::string_view body);

// Blocking: the whole exchange, bounded by the configured time-out. `prompt`
// is the whole question about the spot, as the coach is to read it.
quillet::Result<CoachAnswer> request_spot_explanation(std::string prompt, const std::string& token,
                                                      const CoachConfig& config = {});

}  // namespace varnel
