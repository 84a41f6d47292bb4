/*
 * Decides whether the running application must or may update, from a version record fetched over
 * HTTP. check_version_update fetches the record and checks the status. parse_version_info reads
 * the body into VersionInfo. evaluate_update compares kAppVersion with the latest and minimum
 * versions, using the clock read at that point, and to_json renders the result. Each step's error
 * becomes the returned failure with a prefix naming the step.
 */
#include "src/online/version_checker.hpp"

#include <cstdint>
#include <vector>

#include "src/base/app_info.hpp"
#include "src/base/json_reader.hpp"
#include "src/base/log.hpp"
#include "src/base/loggable.hpp"
#include "src/online/http_client.hpp"

namespace varnel {
namespace {

// The parts of `version` that read as unsigned 32-bit numbers, in order.
std::vector<std::uint32_t> numeric_parts(std::string_view version) {
    // Splits on dots and drops the parts that are not numbers rather than stopping at them.
    // "1.2-beta.3" gives [1, 3], and a part above UINT32_MAX is dropped as well.
    std::vector<std::uint32_t> parts;
    for (;;) {
        const size_t dot = version.find('.');
        std::string_view part = version.substr(0, dot);
        // A leading '+' is removed, so "+7" reads as 7.
        if (part.starts_with('+')) part.remove_prefix(1);
        // value is checked after every digit, so it stays at most UINT32_MAX*10+9 and cannot wrap
        // in 64 bits before ok turns false.
        std::uint64_t value = 0;
        bool ok = !part.empty();
        for (const char c : part) {
            ok = ok && c >= '0' && c <= '9';
            if (!ok) break;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            ok = value <= UINT32_MAX;
        }
        if (ok) parts.push_back(static_cast<std::uint32_t>(value));
        if (dot == std::string_view::npos) return parts;
        version.remove_prefix(dot + 1);
    }
}

const char* yes_no(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// Missing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers: "1.10" is greater
// than "1.9" because 10 > 9.
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    const auto left = numeric_parts(a);
    const auto right = numeric_parts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::uint32_t x = i < left.size() ? left[i] : 0;
        const std::uint32_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

quillet::Result<VersionInfo> parse_version_info(std::string_view body) {
    auto parsed = parse_json_strict(
        body, {"version", "versionReleaseDate", "releaseNotes", "notes", "minimumVersionRequired",
               "minimumReleaseDate", "minimumVersionReleaseNotes", "required"});
    if (!parsed.ok()) return fail(parsed.error());
    const Json& record = *parsed;
    // The top level must be an object before any field is looked up.
    if (!record.is_object()) {
        return fail("invalid type: " + describe_json_value(record) +
                    ", expected struct VersionInfo");
    }
    VersionInfo info;
    struct Field {
        const char* key;
        std::string VersionInfo::*member;
    };
    // Each of the seven string fields is required. The first one that is missing or not a string
    // ends the parse with its key in the message.
    static constexpr Field kFields[] = {
        {"version", &VersionInfo::version},
        {"versionReleaseDate", &VersionInfo::version_release_date},
        {"releaseNotes", &VersionInfo::release_notes},
        {"notes", &VersionInfo::notes},
        {"minimumVersionRequired", &VersionInfo::minimum_version_required},
        {"minimumReleaseDate", &VersionInfo::minimum_release_date},
        {"minimumVersionReleaseNotes", &VersionInfo::minimum_version_release_notes},
    };
    for (const Field& field : kFields) {
        const auto found = record.find(field.key);
        if (found == record.end()) return fail(std::string("missing field `") + field.key + "`");
        auto text = read_json<std::string>(*found);
        if (!text.ok()) return fail(std::string("field `") + field.key + "`: " + text.error());
        info.*field.member = std::move(*text);
    }
    // "required" may be absent or null, which leaves the VersionInfo default in place; any other
    // value must be a boolean.
    if (const auto found = record.find("required"); found != record.end() && !found->is_null()) {
        auto flag = read_json<bool>(*found);
        if (!flag.ok()) return fail("field `required`: " + flag.error());
        info.required = *flag;
    }
    return info;
}

quillet::Result<UpdateCheckResult> evaluate_update(const VersionInfo& info, UtcTime now,
                                                   std::string_view website_host) {
    // The minimum release date must parse even when the app is not below the minimum; a bad date
    // fails the whole check.
    auto enforced_from = parse_rfc3339(info.minimum_release_date);
    if (!enforced_from.ok()) return fail("Failed to parse date: " + enforced_from.error());

    // An instant exactly at the release date counts as after it.
    const bool after_release_date = now >= *enforced_from;
    const bool below_minimum = compare_versions(kAppVersion, info.minimum_version_required) < 0;
    const bool below_latest = compare_versions(kAppVersion, info.version) < 0;

    UpdateCheckResult result;
    // Example: app 1.4.0, minimum 1.5.0 dated in the future, latest 1.6.0. Not yet required, but
    // available, so the message is the "Update available" one.
    result.update_required = after_release_date && below_minimum;
    result.update_available = below_latest;
    result.current_version = kAppVersion;
    result.latest_version = info.version;
    result.latest_version_release_date = info.version_release_date;
    result.latest_version_release_notes = info.release_notes;
    result.minimum_required = info.minimum_version_required;
    result.minimum_release_date = info.minimum_release_date;
    result.minimum_version_release_notes = info.minimum_version_release_notes;
    const std::string site(website_host);
    // A required update takes priority over an available one for the message.
    result.message = result.update_required ? "Update required. Please go to " + site + "/downloads"
                     : result.update_available
                         ? "Update available. Visit " + site + "/downloads for the latest version"
                         : "Your version is up to date";

    spdlog::logger& log = logger(LogTarget::kVersionChecker);
    log.info("=== Version Check Results ===");
    log.info("  Current version: {}", kAppVersion);
    // Strings from the server pass through loggable; the app's own version is logged as it is.
    log.info("  Latest version: {}", loggable(info.version));
    log.info("  Minimum required: {}", loggable(info.minimum_version_required));
    log.info("  Current time: {}", format_utc_precise(now));
    log.info("  Minimum release date: {}", format_utc_precise(*enforced_from));
    log.info("  Is after release date: {}", yes_no(after_release_date));
    log.info("  Is below minimum required: {}", yes_no(below_minimum));
    log.info("  Is below latest: {}", yes_no(below_latest));
    log.info("  Update REQUIRED: {}", yes_no(result.update_required));
    log.info("  Update AVAILABLE: {}", yes_no(result.update_available));
    log.info("  Status: {}", result.update_required    ? "REQUIRED UPDATE"
                             : result.update_available ? "OPTIONAL UPDATE"
                                                       : "UP TO DATE");
    log.info("=============================");
    return result;
}

// ordered_json keeps the keys in the order written here.
nlohmann::ordered_json to_json(const UpdateCheckResult& result) {
    return {
        {"update_required", result.update_required},
        {"update_available", result.update_available},
        {"current_version", result.current_version},
        {"latest_version", result.latest_version},
        {"latest_version_release_date", result.latest_version_release_date},
        {"latest_version_release_notes", result.latest_version_release_notes},
        {"minimum_required", result.minimum_required},
        {"minimum_release_date", result.minimum_release_date},
        {"minimum_version_release_notes", result.minimum_version_release_notes},
        {"message", result.message},
    };
}

quillet::Result<nlohmann::ordered_json> check_version_update(const VersionCheckConfig& config) {
    http::Request request;
    request.url = config.url;
    auto response = http::fetch(request);
    if (!response.ok()) return fail("Failed to fetch version info: " + response.error());
    // Any status outside 200-299 fails before the body is read: a 404 gives "HTTP error: "
    // followed by status_text.
    if (response->status < 200 || response->status > 299) {
        return fail("HTTP error: " + http::status_text(response->status));
    }
    if (response->body_error) return fail("Failed to parse response: " + *response->body_error);
    auto info = parse_version_info(response->body);
    if (!info.ok()) return fail("Failed to parse response: " + info.error());
    // The clock is read only here; evaluate_update takes the instant as a parameter.
    auto result = evaluate_update(*info, utc_now(), config.website_host);
    if (!result.ok()) return fail(result.error());
    return to_json(*result);
}

}  // namespace varnel
