/*
 * Formats and parses UTC instants held as nanosecond sys_time. date_and_time is the shared
 * calendar formatter under both output forms. The digits helper serves the parser, and padded
 * serves the fraction formatters. parse_rfc3339 scans left to right with one cursor, `at`, that
 * every step advances, so each error is reported at the place where scanning stopped. utc_now is
 * the only clock read here; event_timestamp reads the clock through it.
 */
#include "src/online/utc_time.hpp"

#include <cstdio>

namespace varnel {
namespace {

using namespace std::chrono;

// "2025-03-07 14:05:09" of the whole second that holds `time`.
std::string date_and_time(UtcTime time) {
    // floor, not a cast, so instants before the epoch fall into the earlier day: one nanosecond
    // before the epoch gives 1969-12-31 23:59:59.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<seconds>(time - day));
    // 32 bytes hold the 19-character form, or 21 with a signed five-digit year, plus the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// `digits` digits of `value`, zero-padded on the left.
std::string padded(long long value, int digits) {
    // padded(45, 3) gives "045"; a value longer than `digits` is kept whole, not cut.
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, digits - static_cast<int>(text.size()))),
                       '0') +
           text;
}

// Reads exactly `count` digits at `at`.
bool digits(std::string_view text, size_t& at, int count, int& value) {
    // The length is checked before any read. On a bad character, `at` stays on that character and
    // `value` holds the partial number, which the parser uses as the error position.
    if (at + static_cast<size_t>(count) > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

UtcTime utc_now() {
    return time_point_cast<nanoseconds>(system_clock::now());
}

std::string event_timestamp() {
    return date_and_time(utc_now()) + " UTC";
}

std::string format_utc_precise(UtcTime time) {
    // floor keeps the remainder in [0, 1e9) even for instants before the epoch.
    const long long nanos = (time - floor<seconds>(time)).count();
    std::string fraction;
    // The tests run from fewest digits up: 123000000 ns gives ".123", 123456000 gives ".123456", 5
    // gives ".000000005". The nanos != 0 checks are needed because zero divides evenly by
    // everything and must print no fraction.
    if (nanos % 1'000'000 == 0 && nanos != 0) {
        fraction = "." + padded(nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0 && nanos != 0) {
        fraction = "." + padded(nanos / 1'000, 6);
    } else if (nanos != 0) {
        fraction = "." + padded(nanos, 9);
    }
    return date_and_time(time) + fraction + " UTC";
}

quillet::Result<UtcTime> parse_rfc3339(std::string_view text) {
    // The message depends on where scanning stopped: "2025-03" stops at index 7, the end of the
    // text, and gives premature end of input.
    const auto short_input = [&](size_t at) {
        return quillet::fail(at >= text.size() ? "premature end of input"
                                               : "input contains invalid characters");
    };
    size_t at = 0;
    int year, month, day, hour, minute, second;
    const auto expect = [&](std::string_view choices) {
        if (at < text.size() && choices.find(text[at]) != std::string_view::npos) {
            ++at;
            return true;
        }
        return false;
    };
    // The chain stops at the first failing step, leaving `at` on the offending character for
    // short_input.
    if (!digits(text, at, 4, year) || !expect("-") || !digits(text, at, 2, month) || !expect("-") ||
        !digits(text, at, 2, day) || !expect("Tt ") || !digits(text, at, 2, hour) || !expect(":") ||
        !digits(text, at, 2, minute) || !expect(":") || !digits(text, at, 2, second)) {
        return short_input(at);
    }
    long long nanos = 0;
    if (expect(".")) {
        int count = 0;
        // Digits after the ninth are consumed but not added. Shorter fractions are then scaled up,
        // so ".5" becomes 500000000 ns.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) {
            if (count < 9) nanos = nanos * 10 + (text[at] - '0');
        }
        if (count == 0) return short_input(at);
        for (; count < 9; ++count) nanos *= 10;
    }
    int offset_minutes = 0;
    // An offset of +02:00 gives offset_minutes 120, which is subtracted below: 09:30+02:00 becomes
    // 07:30 UTC.
    if (!expect("Zz")) {
        if (at >= text.size()) return short_input(at);
        const int sign = text[at] == '+' ? 1 : text[at] == '-' ? -1 : 0;
        int offset_hour, offset_minute;
        if (sign == 0) return short_input(at);
        ++at;
        if (!digits(text, at, 2, offset_hour) || !expect(":") ||
            !digits(text, at, 2, offset_minute)) {
            return short_input(at);
        }
        if (offset_hour > 23 || offset_minute > 59) return quillet::fail("input is out of range");
        offset_minutes = sign * (offset_hour * 60 + offset_minute);
    }
    if (at != text.size()) return quillet::fail("trailing input");

    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // date.ok() rejects days such as February 30. Second 60 passes and is added as 60 seconds,
    // landing on the start of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return quillet::fail("input is out of range");
    }
    // minute - offset_minutes may be negative or above 59; chrono addition carries the difference
    // across hours and days.
    return UtcTime(sys_days(date)) + hours(hour) + minutes(minute - offset_minutes) +
           seconds(second) + nanoseconds(nanos);
}

// Picks the first unit no larger than the value: 845300000 ns is 845 ms with remainder "300000",
// trimmed to "3", giving "845.3ms".
std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    const long long n = elapsed.count();
    struct Unit {
        long long size;
        int digits;
        const char* name;
    };
    static constexpr Unit kUnits[] = {
        {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\xC2\xB5s"}, {1, 0, "ns"}};
    for (const Unit& unit : kUnits) {
        // The nanosecond unit is never skipped, so zero and negative values end there, e.g.
        // "-5ns".
        if (n < unit.size && unit.size != 1) continue;
        std::string text = std::to_string(n / unit.size);
        std::string fraction = unit.digits == 0 ? "" : padded(n % unit.size, unit.digits);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
        return text + unit.name;
    }
    return "0ns";
}

}  // namespace varnel
