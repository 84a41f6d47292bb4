#pragma once
// Bet sizes: how a player may bet or raise on one street, and their text form.
//
// A size is one of five kinds: a fraction of the pot after a call («33%»), a
// multiple of the previous bet («2.5x», raises only), a fixed number of chips
// over the previous bet («100c», with an optional raise cap «100c3r» in raise
// lists), a geometric size that reaches all-in over a number of streets («2e»,
// «e150%») and all-in («a»). The tree builder turns a size into chips.
//
// Sizes are ordered by kind, then by their payload in the order the fields are
// listed for that kind; payloads a kind does not use stay at their defaults, so
// equality is plain member equality. Lists are kept sorted and may hold
// duplicates; the tree builder merges equal amounts. Parsing is linear in the
// text length.
//
// A list holds at most kMaxSizesPerList sizes, as many as a field of the page
// takes: every size widens each node of the tree, so a longer list is refused
// from its count, before any size is read. A list text is at most
// kMaxSizeTextLength bytes long, which bounds each size and every message that
// quotes one.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"

namespace quillet {

inline constexpr std::size_t kMaxSizesPerList = 8;
inline constexpr std::size_t kMaxSizeTextLength = 4096;

enum class BetSizeKind : std::int32_t {
    PotFraction = 0,
    PrevBetRelative = 1,
    Additive = 2,
    GeometricStreets = 3,
    AllIn = 4,
};

struct BetSizeSpec {
    BetSizeKind kind = BetSizeKind::AllIn;
    // PotFraction: share of the pot after a call; PrevBetRelative: multiplier
    // (> 1); GeometricStreets: the largest share of the pot (+inf when none).
    double ratio = 0.0;
    // Additive: chips over the previous bet, 0 <= chips < 2^31.
    std::int32_t chips = 0;
    // Additive: raises allowed on the street, 0 = no cap, else 1..100.
    std::int32_t raise_cap = 0;
    // GeometricStreets: streets to reach all-in over, 0 = the streets left, else 1..100.
    std::int32_t streets = 0;

    static BetSizeSpec pot_fraction(double ratio) {
        return {.kind = BetSizeKind::PotFraction, .ratio = ratio};
    }
    static BetSizeSpec prev_bet_relative(double multiplier) {
        return {.kind = BetSizeKind::PrevBetRelative, .ratio = multiplier};
    }
    static BetSizeSpec additive(std::int32_t chips, std::int32_t raise_cap = 0) {
        return {.kind = BetSizeKind::Additive, .chips = chips, .raise_cap = raise_cap};
    }
    static BetSizeSpec geometric(std::int32_t streets,
                                 double max_ratio = std::numeric_limits<double>::infinity()) {
        return {.kind = BetSizeKind::GeometricStreets, .ratio = max_ratio, .streets = streets};
    }
    static BetSizeSpec all_in() { return {}; }

    friend bool operator==(const BetSizeSpec&, const BetSizeSpec&) = default;
    // Ratios are never NaN, so the order is total.
    friend std::partial_ordering operator<=>(const BetSizeSpec& a, const BetSizeSpec& b);
};

// The sizes of one player on one street: the first bet of the street, and raises.
struct StreetBetSizes {
    std::vector<BetSizeSpec> bet;
    std::vector<BetSizeSpec> raise;

    friend bool operator==(const StreetBetSizes&, const StreetBetSizes&) = default;
};

// One size token such as «75%» or «100c3r»; `raise` says whether it is in a
// raise list. Case-insensitive; errors quote the token as given.
Result<BetSizeSpec> parse_bet_size_token(std::string_view token, bool raise);

// Comma-separated lists (one trailing comma allowed, no blanks), each sorted;
// a list over either limit above is refused with its count or length.
Result<StreetBetSizes> parse_bet_raise_sizes(std::string_view bet, std::string_view raise);
Result<std::vector<BetSizeSpec>> parse_donk_sizes(std::string_view text);

}  // namespace quillet
