#pragma once
// UTC time as the online services write and read it.
//
// An instant is a count of nanoseconds since the Unix epoch, UTC (leap seconds not counted).
// Three text forms:
//  - the event timestamp of local log lines, "2025-03-07 14:05:09 UTC" (whole seconds);
//  - the precise form of version-check logs and upload keys, "2025-03-07 14:05:09.123456789
//    UTC", whose fraction appears only when it is not zero, in 3, 6 or 9 digits, the fewest
//    that show it exactly;
//  - RFC 3339 with an offset ("2025-01-15T09:30:00+02:00"), read only.
// All functions are pure except the two that read the clock.

#include <chrono>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

UtcTime utc_now();

// The event timestamp of now.
std::string event_timestamp();

std::string format_utc_precise(UtcTime time);

// The instant named by an RFC 3339 date and time with offset: "T", "t" or a blank between
// date and time, any number of fraction digits (beyond nine are cut), "Z", "z" or +hh:mm /
// -hh:mm; a leap second 60 is read as the start of the next second.
quillet::Result<UtcTime> parse_rfc3339(std::string_view text);

// An elapsed time in its largest whole unit with the exact fraction: "1.204537s", "845.3ms",
// "12µs", "250ns".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace varnel
