/*
 * Tests parse_bet_size_token, which turns one token such as "33%", "2.5x", "100c3r", "2e150%" or
 * "a" into a BetSizeSpec or an error message, with a flag that says whether the token is in a
 * raise list. Also tests parse_bet_raise_sizes, which splits comma-separated bet and raise texts,
 * parses each piece and sorts each list, and parse_donk_sizes, which parses its text as a bet
 * list. It checks the order that BetSizeSpec compares by, and the limits on size count and text
 * length that are applied before any piece is parsed. Results are compared as a variant of value
 * or error text, so that one EXPECT_EQ covers both.
 */
#include "quillet/src/bet_size.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace quillet {

// Test output only: gtest finds it by argument-dependent lookup.
void PrintTo(const BetSizeSpec& s, std::ostream* out) {
    *out << "{kind " << int(s.kind) << ", ratio " << s.ratio << ", chips " << s.chips << ", cap "
         << s.raise_cap << ", streets " << s.streets << "}";
}

namespace {

using Spec = BetSizeSpec;
// An over-long percentage parses to this ratio, and it is also the largest geometric maximum in
// the ordering test.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Either the parsed size or the error text.
using Outcome = std::variant<BetSizeSpec, std::string>;

// Folds a Result into the variant, so that a wrong success and a wrong message both show up as a
// mismatch, printed through PrintTo.
Outcome outcome(const Result<BetSizeSpec>& r) {
    if (r.ok()) return *r;
    return r.error();
}

// The raise flag selects the rules: "x" multipliers and "r" caps are only allowed in raises. The
// checks run in a fixed order. "100c3" as a bet reports the cap error before the missing r, and
// "1c2e" is read as chips and then fails. Messages quote the token; a byte that is not part of
// valid UTF-8 is written as \xHH, while whole multi-byte characters are kept.
TEST(BetSizeToken, ParsesOrNamesTheFault) {
    struct Case {
        const char* token;
        bool raise;
        Outcome expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"33%", false, Spec::pot_fraction(0.33), "pot fraction"},
        {"150%", false, Spec::pot_fraction(1.5), "no upper limit"},
        {"0.5%", true, Spec::pot_fraction(0.005), "decimal point"},
        {"a", false, Spec::all_in(), "all-in"},
        {"A", true, Spec::all_in(), "upper case"},
        {"2.5x", true, Spec::prev_bet_relative(2.5), "relative raise"},
        {"50X", true, Spec::prev_bet_relative(50), "upper-case x"},
        {"2.5x", false, "Relative size to the previous bet is not allowed: 2.5x", "bets only"},
        {"1x", true, "Multiplier must be greater than 1.0: 1x", "multiplier 1"},
        {"x", true, "Invalid bet size: x", "no multiplier"},
        {"100c", false, Spec::additive(100), "additive bet"},
        {"100c", true, Spec::additive(100), "additive raise"},
        {"100c3r", true, Spec::additive(100, 3), "raise cap"},
        {"100C3R", true, Spec::additive(100, 3), "upper case"},
        {"0c", true, Spec::additive(0), "zero chips"},
        {"2147483647c", true, Spec::additive(2147483647), "largest"},
        {"2147483648c", true, "Additional size must be less than 2^31: 2147483648c", "2^31"},
        {"100c3r", false, "Raise cap is not allowed: 100c3r", "cap in a bet list"},
        {"100c0r", true, "Raise cap must be a positive integer: 100c0r", "cap 0"},
        {"100c1.5r", true, "Raise cap must be a positive integer: 100c1.5r", "fractional cap"},
        {"100c100r", true, Spec::additive(100, 100), "cap 100"},
        {"100c101r", true, "Raise cap must be less than or equal to 100: 100c101r", "cap 101"},
        {"2.5c", true, "Additional size must be an integer: 2.5c", "fractional chips"},
        {"100c3", true, "Invalid bet size: 100c3", "cap without r"},
        {"100c3", false, "Raise cap is not allowed: 100c3", "cap checked first in bets"},
        {"100c3rc", true, "Invalid bet size: 100c3rc", "second c"},
        {"c", true, "Invalid bet size: c", "no chips"},
        {"1c2e", true, "Invalid bet size: 1c2e", "c wins over e, then fails"},
        {"e", false, Spec::geometric(0), "streets left, no maximum"},
        {"2e", false, Spec::geometric(2), "two streets"},
        {"2e150%", true, Spec::geometric(2, 1.5), "maximum ratio"},
        {"e50%", true, Spec::geometric(0, 0.5), "streets left with maximum"},
        {"1e50%", false, Spec::geometric(1, 0.5), "geometric, not a pot fraction"},
        {"2E", false, Spec::geometric(2), "upper case"},
        {"0e", false, "Number of streets must be a positive integer: 0e", "zero streets"},
        {"1.5e", false, "Number of streets must be a positive integer: 1.5e", "fraction"},
        {"100e", false, Spec::geometric(100), "100 streets"},
        {"101e", false, "Number of streets must be less than or equal to 100: 101e", "101"},
        {"2e50", false, "Invalid bet size: 2e50", "maximum without %"},
        {"2e50%e", false, "Invalid bet size: 2e50%e", "second e"},
        {"-50%", false, "Invalid bet size: -50%", "no sign"},
        {"+50%", false, "Invalid bet size: +50%", "no sign"},
        {"33", false, "Invalid bet size: 33", "no unit"},
        {" 33%", false, "Invalid bet size:  33%", "blanks are not removed"},
        {"%", false, "Invalid bet size: %", "no number"},
        {".%", false, "Invalid bet size: .%", "a point alone is not a number"},
        {"1.2.3%", false, "Invalid bet size: 1.2.3%", "two points"},
        {"inf%", false, "Invalid bet size: inf%", "no inf"},
        {"", false, "Invalid bet size: ", "empty"},
        {"b", false, "Invalid bet size: b", "unknown letter"},
        // Messages stay valid UTF-8: whole characters as typed, stray bytes
        // escaped (found by fuzzing: the raw bytes reached the message).
        {"50c3r\xC8", true, "Invalid bet size: 50c3r\\xC8", "a lead byte without its tail"},
        {"50\xFF%", false, "Invalid bet size: 50\\xFF%", "a byte never in UTF-8"},
        {"5\xC3\xA9%", false, "Invalid bet size: 5\xC3\xA9%", "é quoted whole"},
        {"2\xE2\x82\xAC" "e", false, "Invalid bet size: 2\xE2\x82\xAC" "e", "€ quoted whole"},
        {"0.5c\x80", true, "Additional size must be an integer: 0.5c\\x80", "every message"},
    };
    // On failure, prints the token, the list it was parsed for and the reason for the case.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(parse_bet_size_token(c.token, c.raise)), c.expected)
            << c.token << (c.raise ? " (raise)" : " (bet)") << ": " << c.why;
    }
}

// Four hundred nines would overflow any integer type. Even so, chips still get the 2^31 message,
// and streets and caps get the 100 message. A huge percentage is accepted as infinity, and a tiny
// one underflows to 0.0 and is accepted.
TEST(BetSizeToken, HugeNumbersNeverReachIntegerConversion) {
    const std::string digits(400, '9');
    EXPECT_EQ(outcome(parse_bet_size_token(digits + "c", true)),
              Outcome("Additional size must be less than 2^31: " + digits + "c"));
    EXPECT_EQ(outcome(parse_bet_size_token(digits + "e", true)),
              Outcome("Number of streets must be less than or equal to 100: " + digits + "e"));
    EXPECT_EQ(outcome(parse_bet_size_token("5c" + digits + "r", true)),
              Outcome("Raise cap must be less than or equal to 100: 5c" + digits + "r"));
    auto huge = parse_bet_size_token(digits + "%", false);
    ASSERT_TRUE(huge.ok());
    EXPECT_EQ(huge->ratio, kInf);
    auto tiny = parse_bet_size_token("0." + std::string(400, '0') + "1%", false);
    ASSERT_TRUE(tiny.ok());
    EXPECT_EQ(tiny->ratio, 0.0);
}

// Specs order by kind first: pot fraction, previous-bet relative, additive, geometric, then
// all-in. Within a kind, additive compares chips before cap, so (50,2) < (60,1). Geometric
// compares streets before ratio, so (0,inf) < (2,0.1). Every pair is checked in both directions,
// and equality holds only on the diagonal.
TEST(BetSizeOrder, KindThenPayload) {
    // Written in the expected order.
    const std::vector<Spec> ordered = {
        Spec::pot_fraction(0.33),   Spec::pot_fraction(0.75), Spec::prev_bet_relative(2),
        Spec::prev_bet_relative(3), Spec::additive(50, 0),    Spec::additive(50, 2),
        Spec::additive(60, 1),      Spec::geometric(0, 0.5),  Spec::geometric(0, kInf),
        Spec::geometric(2, 0.1),    Spec::all_in(),
    };
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " vs " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " vs " << j;
        }
}

// Only a final empty piece is dropped, so "," leaves one empty piece, which is an error. Blanks
// are not trimmed, and duplicates are kept. The bet text is parsed before the raise text, and the
// first error is returned.
TEST(BetSizeLists, SplitSortAndKeepDuplicates) {
    struct Case {
        const char* bet;
        const char* raise;
        std::variant<StreetBetSizes, std::string> expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "", StreetBetSizes{}, "empty texts give empty lists"},
        {"50%,", "", StreetBetSizes{{Spec::pot_fraction(0.5)}, {}}, "trailing comma"},
        {"75%,a,33%", "",
         StreetBetSizes{{Spec::pot_fraction(0.33), Spec::pot_fraction(0.75), Spec::all_in()}, {}},
         "sorted"},
        {"a,a", "a", StreetBetSizes{{Spec::all_in(), Spec::all_in()}, {Spec::all_in()}},
         "duplicates stay"},
        {"e,2e,1e", "3x,50%,2x,100c3r",
         StreetBetSizes{{Spec::geometric(0), Spec::geometric(1), Spec::geometric(2)},
                        {Spec::pot_fraction(0.5), Spec::prev_bet_relative(2),
                         Spec::prev_bet_relative(3), Spec::additive(100, 3)}},
         "kinds sorted, raise list parsed as raises"},
        {"50%,,75%", "", "Invalid bet size: ", "empty middle piece"},
        {",", "", "Invalid bet size: ", "only the last empty piece is dropped"},
        {"50%, 75%", "", "Invalid bet size:  75%", "blank kept"},
        {"2x", "50%", "Relative size to the previous bet is not allowed: 2x", "bets first"},
        {"bad", "worse", "Invalid bet size: bad", "first error ends the call"},
        {"50%", "1x", "Multiplier must be greater than 1.0: 1x", "raise list error"},
    };
    for (const auto& c : cases) {
        auto r = parse_bet_raise_sizes(c.bet, c.raise);
        std::variant<StreetBetSizes, std::string> got;
        if (r.ok())
            got = *r;
        else
            got = r.error();
        EXPECT_EQ(got, c.expected) << c.bet << " / " << c.raise << ": " << c.why;
    }
}

// The page's fields take at most eight sizes; a longer list is refused from
// its count, so that a list of thousands costs no tree of thousands of
// branches. The count's message names the text by its opening.
TEST(BetSizeLists, RefusedFromTheirCountOrLength) {
    // Joins times copies of piece.
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    // Each copy of the piece holds four sizes in 16 bytes. Two copies give eight sizes in 32
    // bytes, with a trailing comma that is not counted.
    const std::string eight = repeated("2e,33%,2e3%,16e,", 2);
    // Adding "%" makes a text of exactly kMaxSizeTextLength bytes (4096). One more "9" makes 4097,
    // and "a," plus the nines plus "x" makes 4098.
    const std::string long_number = repeated("9", kMaxSizeTextLength - 1);
    struct Case {
        std::string bet;
        std::string raise;
        std::variant<std::size_t, std::string> expected;  // sizes in both lists, or the error
        const char* why;
    };
    // The message quotes the first 32 bytes followed by "…", cut back to a whole character. For
    // example, six copies of "5é%," take 30 bytes and the next "5" takes 31; the é would end at
    // byte 33, so the opening stops at 31. Nine commas make ten pieces, and dropping the last
    // leaves nine.
    const Case cases[] = {
        {"", eight, 8u, "eight sizes, the trailing comma not counted"},
        {"", eight.substr(0, eight.size() - 1), 8u, "eight sizes without a trailing comma"},
        {"a,a,a,a,a,a,a,a", eight, 16u, "the limit is per list"},
        {"", eight + "75%",
         "Too many bet sizes (at most 8): 9 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…", "nine raises"},
        {"", repeated("2e,33%,2e3%,16e,", 1000),
         "Too many bet sizes (at most 8): 4000 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…",
         "thousands, counted before any is read"},
        {"", eight + "zz", "Too many bet sizes (at most 8): 9 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…",
         "the count comes before the bad ninth size"},
        {"a,a,a,a,a,a,a,a,a", "", "Too many bet sizes (at most 8): 9 in a,a,a,a,a,a,a,a,a",
         "bets too; a short text is quoted whole"},
        {",,,,,,,,,", "", "Too many bet sizes (at most 8): 9 in ,,,,,,,,,",
         "empty pieces count as the page counts them"},
        {"", repeated("5\xC3\xA9%,", 9),
         "Too many bet sizes (at most 8): 9 in 5\xC3\xA9%,5\xC3\xA9%,5\xC3\xA9%,5\xC3\xA9%,"
         "5\xC3\xA9%,5\xC3\xA9%,5…",
         "the opening ends on a whole character"},
        {long_number + "%", "", 1u, "a text of the longest length"},
        {long_number + "9%", "",
         "Bet size text is too long (at most 4096 bytes): 4097 bytes in "
         "99999999999999999999999999999999…",
         "one byte more"},
        {"", "a," + long_number + "x",
         "Bet size text is too long (at most 4096 bytes): 4098 bytes in "
         "a,999999999999999999999999999999…",
         "raises too"},
    };
    // Counts the sizes in both lists, or takes the error, so a wrong count and a wrong message are
    // both caught.
    for (const Case& c : cases) {
        auto r = parse_bet_raise_sizes(c.bet, c.raise);
        std::variant<std::size_t, std::string> got;
        if (r.ok())
            got = r->bet.size() + r->raise.size();
        else
            got = r.error();
        EXPECT_EQ(got, c.expected) << c.why;
    }
    // Donk sizes have the same eight-size limit and the same message.
    auto donk = parse_donk_sizes(eight + "a");
    ASSERT_FALSE(donk.ok());
    EXPECT_EQ(donk.error(),
              "Too many bet sizes (at most 8): 9 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…");
}

// Donk sizes are sorted, and their trailing comma is dropped. The "x" multiplier and the "r" cap
// are refused, with the messages for a bet list.
TEST(BetSizeLists, DonkSizesAreBets) {
    auto donk = parse_donk_sizes("75%,33%,");
    ASSERT_TRUE(donk.ok());
    EXPECT_EQ(*donk, (std::vector{Spec::pot_fraction(0.33), Spec::pot_fraction(0.75)}));
    auto relative = parse_donk_sizes("2x");
    ASSERT_FALSE(relative.ok());
    EXPECT_EQ(relative.error(), "Relative size to the previous bet is not allowed: 2x");
    auto capped = parse_donk_sizes("10c2r");
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error(), "Raise cap is not allowed: 10c2r");
}

}  // namespace
}  // namespace quillet
