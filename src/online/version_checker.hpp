#pragma once
// Version check: may this build still be used, and is a newer one out?
//
// `check_version_update` fetches one `VersionInfo` record from the version endpoint (blocking,
// on the caller's thread, bounded by the HTTP client's time-outs) and compares the
// application's version with the record's latest and minimum versions. An update is required
// only once the minimum's release date has passed (an exact tie counts as passed); it is
// available whenever the build is below the latest version. The outcome is logged under the
// target `varnel::version_checker`; every failure is an error text and logs nothing.
//
// Version texts compare part by part at each ".", keeping only the parts that read as an
// unsigned 32-bit number (digits, optionally after one "+"); missing parts count as 0.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillet/src/result.hpp"
#include "src/base/endpoints.hpp"
#include "src/online/utc_time.hpp"

namespace varnel {

struct VersionInfo {
    std::string version;
    std::string version_release_date;
    std::string release_notes;
    std::string notes;
    std::string minimum_version_required;
    std::string minimum_release_date;
    std::string minimum_version_release_notes;
    std::optional<bool> required;
};

struct UpdateCheckResult {
    bool update_required = false;
    bool update_available = false;
    std::string current_version;
    std::string latest_version;
    std::string latest_version_release_date;
    std::string latest_version_release_notes;
    std::string minimum_required;
    std::string minimum_release_date;
    std::string minimum_version_release_notes;
    std::string message;
};

struct VersionCheckConfig {
    std::string url{endpoints::kVersionUrl};
    std::string website_host{endpoints::kWebsiteHost};
};

// The command: the result as the page receives it (fields in the order above).
quillet::Result<nlohmann::ordered_json> check_version_update(const VersionCheckConfig& config = {});

// A reply body read strictly: every key of the record required except `required` (absent or
// null accepted), other keys ignored, a key given twice an error. Errors are the reader's,
// behind the field's name when a value has the wrong type ("field `version`: invalid type: ...").
quillet::Result<VersionInfo> parse_version_info(std::string_view body);

// The comparison at `now`, logged; fails only on a `minimumReleaseDate` that is not RFC 3339.
quillet::Result<UpdateCheckResult> evaluate_update(const VersionInfo& info, UtcTime now,
                                                   std::string_view website_host);

nlohmann::ordered_json to_json(const UpdateCheckResult& result);

std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace varnel
