// UTC texts against instants computed independently from the civil calendar (days since the
// epoch by hand), so the formatter and the parser are each checked against arithmetic, not
// against each other.

#include "src/online/utc_time.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace varnel {
namespace {

using namespace std::chrono;

// 2025-03-07 14:05:09 UTC: 20154 days after the epoch.
constexpr long long kMarch7 = 20154LL * 86400 + 14 * 3600 + 5 * 60 + 9;

// at builds an instant from whole seconds since the epoch plus a nanosecond part. For example,
// at(kMarch7, 1'000) is 14:05:09 and one microsecond on that day.
UtcTime at(long long seconds_since_epoch, long long nanos = 0) {
    return UtcTime(seconds(seconds_since_epoch)) + nanoseconds(nanos);
}

// The precise form shows 3, 6 or 9 fraction digits, taking the fewest that lose nothing. For
// example, 123'400'000 ns cut to three digits would read .123 and drop the 4, so it takes six,
// .123400, not four. A whole second shows no fraction at all.
TEST(UtcTimeTest, PreciseFormShowsTheFewestExactFractionDigits) {
    struct Case {
        long long nanos;
        std::string text;
        std::string why;
    } cases[] = {
        {0, "2025-03-07 14:05:09 UTC", "no fraction when whole"},
        {100'000'000, "2025-03-07 14:05:09.100 UTC", "tenths still take 3 digits"},
        {123'000'000, "2025-03-07 14:05:09.123 UTC", "milliseconds"},
        {123'400'000, "2025-03-07 14:05:09.123400 UTC", "just past milliseconds: 6"},
        {123'456'000, "2025-03-07 14:05:09.123456 UTC", "microseconds"},
        {123'456'789, "2025-03-07 14:05:09.123456789 UTC", "nanoseconds"},
        {1, "2025-03-07 14:05:09.000000001 UTC", "leading zeros kept"},
        {1'000, "2025-03-07 14:05:09.000001 UTC", "one microsecond"},
    };
    // Each text is compared in full, so the date, the blank and the trailing " UTC" are checked
    // along with the fraction.
    for (const Case& c : cases)
        EXPECT_EQ(format_utc_precise(at(kMarch7, c.nanos)), c.text) << c.why;
    // Instant zero checks that the calendar arithmetic starts right at the epoch itself.
    EXPECT_EQ(format_utc_precise(at(0)), "1970-01-01 00:00:00 UTC");
}

// event_timestamp reads the live clock, so only its shape can be checked.
TEST(UtcTimeTest, EventTimestampIsWholeSecondsUtc) {
    const std::string stamp = event_timestamp();
    // The pattern fixes a four-digit year, two digits for every other field, no fraction and a
    // trailing " UTC".
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")))
        << stamp;
}

// Each text must parse to an instant built by hand, with the offset subtracted. For example, 09:30
// at +02:00 is 07:30 UTC, and 23:00 at -01:00 on the 14th is midnight on the 15th. Digits past the
// ninth are cut, not rounded: .1234567891 gives 123'456'789 ns. Second 60 is accepted and lands on
// the first second of the next day.
TEST(UtcTimeTest, Rfc3339NamesTheInstantOfItsOffset) {
    const long long jan15 = 20103LL * 86400;  // 2025-01-15T00:00:00Z
    struct Case {
        std::string text;
        UtcTime instant;
        std::string why;
    } cases[] = {
        {"2025-01-15T00:00:00Z", at(jan15), "Zulu"},
        {"2025-01-15t00:00:00z", at(jan15), "lower-case letters"},
        {"2025-01-15 00:00:00Z", at(jan15), "blank between date and time"},
        {"2025-01-15T09:30:00+02:00", at(jan15 + 7 * 3600 + 30 * 60), "east of UTC"},
        {"2025-01-14T23:00:00-01:00", at(jan15), "west of UTC, across midnight"},
        {"2025-01-15T00:00:00.5Z", at(jan15, 500'000'000), "short fraction"},
        {"2025-01-15T00:00:00.1234567891Z", at(jan15, 123'456'789), "beyond nine digits cut"},
        {"2024-02-29T12:00:00Z", at(19782LL * 86400 + 12 * 3600), "leap day"},
        {"2016-12-31T23:59:60Z", at(17167LL * 86400), "leap second: next second"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_rfc3339(c.text);
        // ASSERT stops before *parsed is read from a failed result.
        ASSERT_TRUE(parsed.ok()) << c.why << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.instant) << c.why;
    }
}

// Each bad text must fail with one exact message. Text that stops short, a character out of place,
// a field out of range and anything left over after the offset each have their own message.
TEST(UtcTimeTest, Rfc3339RejectsWhatIsNotADateTimeWithOffset) {
    struct Case {
        std::string text;
        std::string error;
        std::string why;
    } cases[] = {
        {"2025-01-15", "premature end of input", "date alone"},
        {"2025-01-15T00:00:00", "premature end of input", "no offset"},
        {"2025-01-15T00:00Z", "input contains invalid characters", "no seconds"},
        {"2025/01/15T00:00:00Z", "input contains invalid characters", "wrong separator"},
        {"2025-01-15T00:00:00.Z", "input contains invalid characters", "empty fraction"},
        {"2025-01-15T00:00:00+0200", "input contains invalid characters", "offset without colon"},
        {"2025-02-29T00:00:00Z", "input is out of range", "no leap day in 2025"},
        {"2025-13-01T00:00:00Z", "input is out of range", "month 13"},
        {"2025-01-15T24:00:00Z", "input is out of range", "hour 24"},
        {"2025-01-15T00:00:00+24:00", "input is out of range", "offset of a day"},
        {"2025-01-15T00:00:00Z ", "trailing input", "trailing blank"},
        {"", "premature end of input", "empty"},
    };
    // A text that parses at all ends the test, because the error comparison below assumes failure.
    for (const Case& c : cases) {
        auto parsed = parse_rfc3339(c.text);
        ASSERT_FALSE(parsed.ok()) << c.why;
        EXPECT_EQ(parsed.error(), c.error) << c.why;
    }
}

// format_elapsed picks the largest unit the value reaches and shows only the fraction digits it
// needs. For example, 845'300'000 ns is under a second, so it reads 845.3ms, and 2'000'000'000 ns
// has no fraction and reads 2s. Zero falls through to nanoseconds.
TEST(UtcTimeTest, ElapsedUsesTheLargestWholeUnit) {
    struct Case {
        nanoseconds elapsed;
        std::string text;
    } cases[] = {
        {nanoseconds(1'204'537'000), "1.204537s"},
        {nanoseconds(2'000'000'000), "2s"},
        {nanoseconds(845'300'000), "845.3ms"},
        {nanoseconds(1'000'000), "1ms"},
        {nanoseconds(12'000), "12\xC2\xB5s"},
        {nanoseconds(12'345), "12.345\xC2\xB5s"},
        {nanoseconds(250), "250ns"},
        {nanoseconds(0), "0ns"},
    };
    // Each expected text is compared in full, so the unit suffix is checked along with the number.
    for (const Case& c : cases) EXPECT_EQ(format_elapsed(c.elapsed), c.text);
}

}  // namespace
}  // namespace varnel
