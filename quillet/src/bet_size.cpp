/*
 * Parses bet size text into BetSizeSpec values and orders them. parse_bet_size_token lowers ASCII
 * letters and picks a kind from the token's shape: a trailing x, any c, any e, a trailing %, or
 * exactly "a". Additive and geometric tokens go to helpers that split on their marker letter.
 * parse_size_list checks a list's count and byte length before reading any size, parses each comma
 * piece, stops at the first error and sorts the result with operator<=>. Bet and donk lists are
 * parsed with raise=false, raise lists with raise=true.
 */
#include "quillet/src/bet_size.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "quillet/src/invariant.hpp"
#include "quillet/src/typed_text.hpp"

namespace quillet {

// Kinds compare by their enum values first; within a kind, only the fields that kind uses are
// compared, so all AllIn sizes are equivalent.
std::partial_ordering operator<=>(const BetSizeSpec& a, const BetSizeSpec& b) {
    if (a.kind != b.kind) return a.kind <=> b.kind;
    switch (a.kind) {
        case BetSizeKind::PotFraction:
        case BetSizeKind::PrevBetRelative:
            return a.ratio <=> b.ratio;
        case BetSizeKind::Additive:
            if (a.chips != b.chips) return a.chips <=> b.chips;
            return a.raise_cap <=> b.raise_cap;
        case BetSizeKind::GeometricStreets:
            if (a.streets != b.streets) return a.streets <=> b.streets;
            return a.ratio <=> b.ratio;
        case BetSizeKind::AllIn:
            return std::partial_ordering::equivalent;
    }
    // Reached only when kind holds a value that none of the enumerators name.
    broken_invariant("bet size kind outside the enum");
}

namespace {

// A plain decimal: digits with at most one decimal point, at least one digit.
// No sign, exponent or "inf", so the value is never NaN; a number too large
// for a double is +inf and one too small is 0, for the callers to range-check.
std::optional<double> parse_number(std::string_view text) {
    bool has_digit = false;
    bool has_point = false;
    // Out-of-range results from from_chars do not say whether the value overflowed or underflowed;
    // this flag decides. "1" followed by 400 digits becomes +inf, and "0." followed by 400 zeros
    // and a 1 becomes 0.
    bool nonzero_before_point = false;
    for (char c : text) {
        if (c == '.') {
            if (has_point) return std::nullopt;
            has_point = true;
        } else if (c >= '0' && c <= '9') {
            has_digit = true;
            if (!has_point && c != '0') nonzero_before_point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!has_digit) return std::nullopt;
    double value = 0.0;
    // from_chars, unlike strtod, ignores the locale the window toolkit may set.
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range)
        return nonzero_before_point ? std::numeric_limits<double>::infinity() : 0.0;
    // The scan above already refuses signs and letters; this check catches anything from_chars
    // still rejects or leaves unread.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Integral in the user's sense: a number too long for a double has no fraction.
bool is_integral(double value) {
    // Infinity counts as integral, so an overlong chip count reaches the 2^31 check and gets that
    // message rather than the integer one.
    return !std::isfinite(value) || value == std::trunc(value);
}

// Always returns at least one piece: "a,b," gives {"a","b",""} and an empty text gives {""}.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

Result<BetSizeSpec> parse_additive(std::string_view lower, std::string_view token, bool raise) {
    auto invalid = [&] { return fail("Invalid bet size: " + text_of(token)); };
    // The caller sends a token here only when it holds a 'c', so parts[1] exists. "100c3r" splits
    // into {"100","3r"}, and "100c" leaves an empty parts[1], which means no cap.
    auto parts = split(lower, 'c');
    auto chips = parse_number(parts[0]);
    if (!chips) return invalid();
    if (!is_integral(*chips))
        return fail("Additional size must be an integer: " + text_of(token));
    // 2147483647 is the int32 maximum, so the cast below cannot overflow; +inf is refused here as
    // well.
    if (*chips > 2147483647.0)
        return fail("Additional size must be less than 2^31: " + text_of(token));
    std::int32_t cap = 0;
    if (!parts[1].empty()) {
        if (!raise) return fail("Raise cap is not allowed: " + text_of(token));
        if (!parts[1].ends_with('r')) return invalid();
        auto value = parse_number(parts[1].substr(0, parts[1].size() - 1));
        if (!value) return invalid();
        if (!is_integral(*value) || *value <= 0.0)
            return fail("Raise cap must be a positive integer: " + text_of(token));
        if (*value > 100.0)
            return fail("Raise cap must be less than or equal to 100: " + text_of(token));
        cap = static_cast<std::int32_t>(*value);
    }
    // The cap is checked before this count, so in "1c2rc" the valid "2r" is read first and the
    // extra piece then makes the token invalid.
    if (parts.size() > 2) return invalid();
    return BetSizeSpec::additive(static_cast<std::int32_t>(*chips), cap);
}

Result<BetSizeSpec> parse_geometric(std::string_view lower, std::string_view token) {
    auto invalid = [&] { return fail("Invalid bet size: " + text_of(token)); };
    // 'c' is tested first, so tokens arriving here have no 'c'. "2e" gives 2 streets and no limit;
    // "e150%" gives 0 streets (the streets left) and a ratio of 1.5.
    auto parts = split(lower, 'e');
    std::int32_t streets = 0;
    if (!parts[0].empty()) {
        auto value = parse_number(parts[0]);
        if (!value) return invalid();
        if (!is_integral(*value) || *value <= 0.0)
            return fail("Number of streets must be a positive integer: " + text_of(token));
        if (*value > 100.0)
            return fail("Number of streets must be less than or equal to 100: " +
                        text_of(token));
        streets = static_cast<std::int32_t>(*value);
    }
    double max_ratio = std::numeric_limits<double>::infinity();
    if (!parts[1].empty()) {
        if (!parts[1].ends_with('%')) return invalid();
        auto value = parse_number(parts[1].substr(0, parts[1].size() - 1));
        if (!value) return invalid();
        max_ratio = *value / 100.0;
    }
    if (parts.size() > 2) return invalid();
    return BetSizeSpec::geometric(streets, max_ratio);
}

// The pieces the list splits into, one empty last piece not counted.
std::size_t size_count(std::string_view text) {
    // "33%,75%," has 2 commas and a trailing comma, so it counts 2; "33%,,75%" counts 3, and its
    // empty middle piece later fails as a token.
    if (text.empty()) return 0;
    auto commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    return text.ends_with(',') ? commas : commas + 1;
}

// The opening of a refused list: enough to tell which field holds it.
constexpr std::size_t kQuotedOpening = 32;

Result<std::vector<BetSizeSpec>> parse_size_list(std::string_view text, bool raise) {
    // The count is checked before the length, so an oversized list of many sizes is reported by
    // its count.
    if (auto count = size_count(text); count > kMaxSizesPerList) {
        return fail("Too many bet sizes (at most " + std::to_string(kMaxSizesPerList) +
                    "): " + std::to_string(count) + " in " + opening_of(text, kQuotedOpening));
    }
    if (text.size() > kMaxSizeTextLength) {
        return fail("Bet size text is too long (at most " + std::to_string(kMaxSizeTextLength) +
                    " bytes): " + std::to_string(text.size()) + " bytes in " +
                    opening_of(text, kQuotedOpening));
    }
    auto pieces = split(text, ',');
    // Only one trailing empty piece is dropped, so "a,," still fails. An empty text becomes {""}
    // and then an empty list.
    if (pieces.back().empty()) pieces.pop_back();
    std::vector<BetSizeSpec> sizes;
    sizes.reserve(pieces.size());
    for (auto piece : pieces) {
        auto size = parse_bet_size_token(piece, raise);
        // The first bad token's message is returned, and the sizes parsed so far are discarded.
        if (!size.ok()) return fail(size.error());
        sizes.push_back(*size);
    }
    std::sort(sizes.begin(), sizes.end(), [](auto& a, auto& b) { return a < b; });
    return sizes;
}

}  // namespace

Result<BetSizeSpec> parse_bet_size_token(std::string_view token, bool raise) {
    // Only the copy is lowered, so error messages quote the token as the user typed it.
    std::string lower(token);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    std::string_view text = lower;
    auto invalid = [&] { return fail("Invalid bet size: " + text_of(token)); };

    if (text.empty()) return invalid();
    // The x test comes before the c and e tests. A token such as "1cx" reaches parse_number("1c")
    // and is refused as invalid.
    if (text.ends_with('x')) {
        if (!raise)
            return fail("Relative size to the previous bet is not allowed: " + text_of(token));
        auto value = parse_number(text.substr(0, text.size() - 1));
        if (!value) return invalid();
        // "1x" is refused here, while "1.5x" gives a multiplier of 1.5.
        if (*value <= 1.0)
            return fail("Multiplier must be greater than 1.0: " + text_of(token));
        return BetSizeSpec::prev_bet_relative(*value);
    }
    if (text.find('c') != std::string_view::npos) return parse_additive(text, token, raise);
    if (text.find('e') != std::string_view::npos) return parse_geometric(text, token);
    if (text.ends_with('%')) {
        auto value = parse_number(text.substr(0, text.size() - 1));
        if (!value) return invalid();
        // The percent has no upper bound: "50%" gives 0.5 and "200%" gives 2.0.
        return BetSizeSpec::pot_fraction(*value / 100.0);
    }
    if (text == "a") return BetSizeSpec::all_in();
    return invalid();
}

Result<StreetBetSizes> parse_bet_raise_sizes(std::string_view bet, std::string_view raise) {
    // The bet list is parsed first, so its error is reported even when the raise list is also bad.
    auto bets = parse_size_list(bet, false);
    if (!bets.ok()) return fail(bets.error());
    auto raises = parse_size_list(raise, true);
    if (!raises.ok()) return fail(raises.error());
    return StreetBetSizes{std::move(*bets), std::move(*raises)};
}

Result<std::vector<BetSizeSpec>> parse_donk_sizes(std::string_view text) {
    return parse_size_list(text, false);
}

}  // namespace quillet
