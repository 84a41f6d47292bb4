/*
 * Parses range text into the 1,326 weights and writes weights back as text. Parsing splits the
 * text at commas and applies pieces from the last to the first; apply_piece splits off an optional
 * weight, expands a dash range, a plus range or one hand class into ParsedHand values, and
 * set_hand_weight overwrites each class's indices. Writing emits pairs, then high-card classes
 * (suited and off-suit apart when their weights differ), then single combos for classes whose
 * weights are not uniform. RankGroups, fed one rank at a time from high to low, merges consecutive
 * ranks with one equal positive weight into a plus or dash piece.
 */
#include "quillet/src/range.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "quillet/src/decimal_text.hpp"
#include "quillet/src/typed_text.hpp"

namespace quillet {

namespace {

// All is a written class with no suffix: both suited and off-suit hands, or a pair; Specific is a
// four-byte combo with its suits.
enum class Suitedness : std::uint8_t { Suited = 0, Offsuit = 1, All = 2, Specific = 3 };

// A hand class as written in a piece: ranks rank1 >= rank2; the suits are used
// only by Specific.
struct ParsedHand {
    int rank1 = 0;
    int rank2 = 0;
    Suitedness kind = Suitedness::All;
    int suit1 = 0;
    int suit2 = 0;

    // Plus and dash ranges keep this difference or rank1 fixed while they step the other rank.
    int gap() const { return rank1 - rank2; }
    // Kind and suits are kept, so an expanded range stays suited, off-suit or on the same specific
    // suits.
    ParsedHand with_ranks(int r1, int r2) const {
        ParsedHand hand = *this;
        hand.rank1 = r1;
        hand.rank2 = r2;
        return hand;
    }
};

// ---------------------------------------------------------------------------
// Weights

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only the uppercase ASCII letters of `text` are folded, so `lower` must already be lowercase.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Decimal exponent of the leading nonzero digit of a syntactically valid
// number (no sign, no inf/nan). Used only to tell overflow from underflow.
long leading_digit_exponent(std::string_view number) {
    // Example: "123.4e5" has exponent 5 and three integer digits with the first nonzero at index
    // 0, so position 2 and result 7; "0.001" has one integer digit and its first nonzero at index
    // 4, so position -3.
    std::size_t exp_pos = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, exp_pos);
    long exponent = 0;
    if (exp_pos != std::string_view::npos) {
        std::string_view digits = number.substr(exp_pos + 1);
        bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        // Clamping keeps an exponent with many digits from overflowing the long.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000L);
        if (negative) exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
    std::size_t first = mantissa.find_first_not_of("0.");
    // No nonzero digit: the lowest value, so the caller counts it as underflow.
    if (first == std::string_view::npos) return std::numeric_limits<long>::min();
    long position = first < int_len ? long(int_len - first - 1) : -long(first - int_len);
    return position + exponent;
}

// Reads a weight in the decimal float syntax: optional sign, then "inf",
// "infinity" or "nan" in any case, or digits with an optional fraction (at
// least one digit in all) and an optional exponent with at least one digit.
// The whole text must match; from_chars alone would accept "nan(x)", stop
// early on "1e", and refuse a leading "+".
Result<float> parse_weight(std::string_view text) {
    if (text.empty()) return fail("cannot parse float from empty string");
    const Error invalid = fail("invalid float literal");

    // The sign is read here and applied at the end, because from_chars is given only the unsigned
    // body.
    bool negative = text[0] == '-';
    std::string_view body = text;
    if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);

    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    // The sign is dropped for NaN.
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();

    std::size_t i = 0;
    int mantissa_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++mantissa_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++mantissa_digits;
    }
    // A lone "." or an empty body has no mantissa digit and fails.
    if (mantissa_digits == 0) return invalid;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_start = i;
        while (i < body.size() && is_digit(body[i])) ++i;
        if (i == exponent_start) return invalid;
    }
    // Any character left over, such as "1.5x" or "1e5e", fails the whole text.
    if (i != body.size()) return invalid;

    float value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range means beyond the largest float or below half the
        // smallest subnormal; the decimal exponent tells which.
        value = leading_digit_exponent(body) >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return invalid;
    }
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// Parser

Result<int> rank_of(TextChar c) {
    return rank_from_char(shown(c));
}

Result<int> suit_of(TextChar c) {
    return suit_from_char(shown(c));
}

// One hand class: a four-byte combo «AsKh», or two ranks with an optional "s"
// or "o". Characters beyond the third are refused.
Result<ParsedHand> parse_hand(std::string_view text) {
    // Characters may span several bytes, so the two-rank form is checked by character count while
    // the combo form is picked by byte count.
    const std::vector<TextChar> chars = chars_of(text);
    ParsedHand hand;
    if (text.size() == 4) {
        // Every character a combo names is one byte: a longer one fails its
        // check before the four bytes run out.
        auto rank1 = rank_of(chars[0]);
        if (!rank1) return fail(rank1.error());
        auto suit1 = suit_of(chars[1]);
        if (!suit1) return fail(suit1.error());
        auto rank2 = rank_of(chars[2]);
        if (!rank2) return fail(rank2.error());
        auto suit2 = suit_of(chars[3]);
        if (!suit2) return fail(suit2.error());
        // Combos must name the higher rank first; equal ranks with different suits are accepted.
        if (*rank1 < *rank2)
            return fail("The first rank must be equal or higher than the second rank: " +
                        text_of(text));
        if (*rank1 == *rank2 && *suit1 == *suit2)
            return fail("Duplicate cards are not allowed: " + text_of(text));
        return ParsedHand{*rank1, *rank2, Suitedness::Specific, *suit1, *suit2};
    }

    // Fewer than two characters, including an empty piece, fail here.
    if (chars.size() < 2) return fail("Unexpected end");
    auto rank1 = rank_of(chars[0]);
    if (!rank1) return fail(rank1.error());
    auto rank2 = rank_of(chars[1]);
    if (!rank2) return fail(rank2.error());
    hand.rank1 = *rank1;
    hand.rank2 = *rank2;
    // The third character is checked before the length, so "AKx…" reports bad suitedness rather
    // than a bad hand.
    if (chars.size() >= 3) {
        if (chars[2].bytes == "s") {
            hand.kind = Suitedness::Suited;
        } else if (chars[2].bytes == "o") {
            hand.kind = Suitedness::Offsuit;
        } else {
            return fail("Invalid suitedness: " + text_of(text));
        }
    }
    // Only reached with a valid suffix, so four or more characters fail here.
    if (chars.size() > 3) return fail("Invalid hand: " + text_of(text));
    if (hand.rank1 < hand.rank2)
        return fail("The first rank must be equal or higher than the second rank: " +
                    text_of(text));
    // Pairs take no suffix: "AAs" is refused.
    if (hand.rank1 == hand.rank2 && hand.kind != Suitedness::All)
        return fail("A pair with suitedness is not allowed: " + text_of(text));
    return hand;
}

// The hands of a plus range «A2s+», «TT+», «T9s+».
Result<std::vector<ParsedHand>> parse_plus_range(std::string_view text) {
    // The last character, whatever its bytes, is cut off as the "+".
    auto base = parse_hand(text.substr(0, text.size() - chars_of(text).back().bytes.size()));
    if (!base) return fail(base.error());
    std::vector<ParsedHand> hands;
    const int gap = base->gap();
    // Gap above 1: the kicker rises from the written one to one below the high rank, so ranks (9,
    // 3) give (9, 3) through (9, 8).
    if (gap > 1) {
        for (int r = base->rank2; r < base->rank1; ++r)
            hands.push_back(base->with_ranks(base->rank1, r));
    } else {
        // Pairs and connectors rise together to rank 12: ranks (10, 9) give (10, 9), (11, 10) and
        // (12, 11).
        for (int r = base->rank1; r <= 12; ++r) hands.push_back(base->with_ranks(r, r - gap));
    }
    return hands;
}

// The hands of a dash range «AA-TT», «QJs-76s», «K9s-K6s».
Result<std::vector<ParsedHand>> parse_dash_range(std::string_view text) {
    std::size_t dash = text.find('-');
    std::string_view rest = text.substr(dash + 1);
    // Only one "-" is allowed; the text after it must not hold another.
    if (rest.find('-') != std::string_view::npos) return fail("Invalid range: " + text_of(text));
    auto first = parse_hand(text.substr(0, dash));
    if (!first) return fail(first.error());
    auto second = parse_hand(rest);
    if (!second) return fail(second.error());
    const ParsedHand& a = *first;
    const ParsedHand& b = *second;

    // Both ends must be the same kind, and a specific range must keep the same two suits.
    if (a.kind != b.kind ||
        (a.kind == Suitedness::Specific && (a.suit1 != b.suit1 || a.suit2 != b.suit2)))
        return fail("Suitedness does not match: " + text_of(text));
    std::vector<ParsedHand> hands;
    // Equal gaps step both ranks: for QJs-76s the high rank runs from the second end's up to the
    // first's.
    if (a.gap() == b.gap()) {
        // The first end must be the higher; two equal ends, as in "AA-AA", fail here.
        if (b.rank1 >= a.rank1) return fail("Range must be in descending order: " + text_of(text));
        for (int r = b.rank1; r <= a.rank1; ++r) hands.push_back(a.with_ranks(r, r - a.gap()));
    } else if (a.rank1 == b.rank1) {
        if (b.rank2 >= a.rank2) return fail("Range must be in descending order: " + text_of(text));
        for (int r = b.rank2; r <= a.rank2; ++r) hands.push_back(a.with_ranks(a.rank1, r));
    } else {
        return fail("Invalid range: " + text_of(text));
    }
    return hands;
}

void set_hand_weight(Range& range, const ParsedHand& hand, float weight) {
    auto set_all = [&](const auto& indices) {
        for (int index : indices) range.weights[index] = weight;
    };
    // Each case overwrites every index of the class, so earlier weights for those hands are lost.
    switch (hand.kind) {
        case Suitedness::Suited:
            set_all(suited_hand_indices(hand.rank1, hand.rank2));
            break;
        case Suitedness::Offsuit:
            set_all(offsuit_hand_indices(hand.rank1, hand.rank2));
            break;
        case Suitedness::All:
            if (hand.rank1 == hand.rank2) {
                set_all(pair_hand_indices(hand.rank1));
            } else {
                set_all(all_hand_indices(hand.rank1, hand.rank2));
            }
            break;
        case Suitedness::Specific:
            range.weights[card_pair_index(make_card(hand.rank1, hand.suit1),
                                          make_card(hand.rank2, hand.suit2))] = weight;
            break;
    }
}

Result<void> apply_piece(std::string_view piece, Range& range) {
    // Split off the weight: hands ":" weight, with no second ":".
    std::string_view hands_text = piece;
    float weight = 1.0f;
    if (std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
        hands_text = piece.substr(0, colon);
        std::string_view after = piece.substr(colon + 1);
        std::size_t second_colon = after.find(':');
        // The weight is the text up to a second colon, if any, and is parsed before that colon is
        // refused.
        auto parsed = parse_weight(after.substr(0, second_colon));
        if (!parsed) return fail(parsed.error());
        weight = *parsed;
        // The negated test also refuses NaN, as well as the infinities and anything outside [0,
        // 1].
        if (!(weight >= 0.0f && weight <= 1.0f))
            return fail("Invalid weight: " + decimal_text(weight));
        if (second_colon != std::string_view::npos)
            return fail("Invalid range: " + text_of(hands_text));
    }

    // Name the hands: a dash range, else a plus range, else one hand class.
    Result<std::vector<ParsedHand>> hands = std::vector<ParsedHand>{};
    // A "-" is looked for first, so a piece with both "-" and "+" is read as a dash range.
    if (hands_text.find('-') != std::string_view::npos) {
        hands = parse_dash_range(hands_text);
    } else if (hands_text.find('+') != std::string_view::npos) {
        hands = parse_plus_range(hands_text);
    } else {
        auto hand = parse_hand(hands_text);
        if (!hand) return fail(hand.error());
        hands = std::vector<ParsedHand>{*hand};
    }
    if (!hands) return fail(hands.error());

    for (const ParsedHand& hand : *hands) set_hand_weight(range, hand, weight);
    return {};
}

// ---------------------------------------------------------------------------
// Writer

// Exact comparison; NaN is never uniform because it differs from itself.
bool is_uniform(const Range& range, std::span<const int> indices) {
    // Reads indices[0], so `indices` must not be empty; every index set passed here has at least
    // one entry.
    const float first = range.weights[indices[0]];
    for (int index : indices)
        if (!(range.weights[index] == first)) return false;
    return true;
}

// Summed in f64 so the result does not depend on the order of the combos.
float average(const Range& range, std::span<const int> indices) {
    double sum = 0;
    for (int index : indices) sum += range.weights[index];
    // The average is used only as a group weight when the class is uniform, or as a positive test
    // when it is not.
    return static_cast<float>(sum / static_cast<double>(indices.size()));
}

std::string with_weight(std::string piece, float weight) {
    // Weight 1 is left out because the parser defaults to 1.
    if (weight != 1.0f) piece += ":" + decimal_text(weight);
    return piece;
}

// Consecutive ranks of equal uniform weight, walked from high to low: a group
// is open from `top` down to `bottom` while each next rank matches it.
class RankGroups {
  public:
    // `write` receives (top, bottom, weight) for each closed group.
    template <class Write>
    void step(int rank, bool uniform, float weight, Write&& write) {
        // A rank joins the open group only with a uniform class of exactly the group's weight; a
        // NaN weight never matches.
        if (open_ && uniform && weight == weight_) {
            bottom_ = rank;
            return;
        }
        // Any other rank ends the open group before it may start a new one.
        close(write);
        // Zero-weight and non-uniform ranks start no group; non-uniform classes are written later
        // as single combos.
        if (uniform && weight > 0.0f) {
            open_ = true;
            top_ = bottom_ = rank;
            weight_ = weight;
        }
    }

    template <class Write>
    void close(Write&& write) {
        // Calling close with no open group writes nothing, so the final close after a loop is
        // harmless.
        if (open_) write(top_, bottom_, weight_);
        open_ = false;
    }

  private:
    bool open_ = false;
    int top_ = 0;
    int bottom_ = 0;
    float weight_ = 0;
};

std::string rank_text(int rank1, int rank2) {
    return {rank_to_char(rank1), rank_to_char(rank2)};
}

void write_pair_groups(const Range& range, std::vector<std::string>& pieces) {
    RankGroups groups;
    auto write = [&](int hi, int lo, float weight) {
        std::string text;
        if (hi == lo) {
            text = rank_text(hi, hi);
        } else if (hi == 12) {
            text = rank_text(lo, lo) + "+";
        } else {
            text = rank_text(hi, hi) + "-" + rank_text(lo, lo);
        }
        pieces.push_back(with_weight(text, weight));
    };
    for (int rank = 12; rank >= 0; --rank) {
        auto indices = pair_hand_indices(rank);
        // The first combo's weight is enough: it is used only when the rank is uniform.
        groups.step(rank, is_uniform(range, indices), range.weights[indices[0]], write);
    }
    groups.close(write);
}

// Copying into a vector gives the three index sets one return type for the switch.
std::vector<int> class_indices(int high, int low, Suitedness kind) {
    switch (kind) {
        case Suitedness::Suited: {
            auto indices = suited_hand_indices(high, low);
            return {indices.begin(), indices.end()};
        }
        case Suitedness::Offsuit: {
            auto indices = offsuit_hand_indices(high, low);
            return {indices.begin(), indices.end()};
        }
        default: {
            auto indices = all_hand_indices(high, low);
            return {indices.begin(), indices.end()};
        }
    }
}

void write_high_card_run(const Range& range, int high, Suitedness kind,
                         std::vector<std::string>& pieces) {
    const std::string suffix = kind == Suitedness::Suited    ? "s"
                               : kind == Suitedness::Offsuit ? "o"
                                                             : "";
    RankGroups groups;
    auto write = [&](int top, int bottom, float weight) {
        std::string text;
        if (top == bottom) {
            text = rank_text(high, top) + suffix;
        } else if (top == high - 1) {
            text = rank_text(high, bottom) + suffix + "+";
        } else {
            // Same high rank with different gaps, which parse_dash_range reads as a kicker range.
            text = rank_text(high, top) + suffix + "-" + rank_text(high, bottom) + suffix;
        }
        pieces.push_back(with_weight(text, weight));
    };
    for (int low = high - 1; low >= 0; --low) {
        auto indices = class_indices(high, low, kind);
        // For All the class spans suited and off-suit hands, so both must share one weight to form
        // a group.
        groups.step(low, is_uniform(range, indices), average(range, indices), write);
    }
    groups.close(write);
}

// Suited and off-suit hands of one high rank are written apart when, at some
// low rank, the two sets carry different weights that a group could use.
bool splits_by_suitedness(const Range& range, int high) {
    for (int low = 0; low < high; ++low) {
        auto suited = suited_hand_indices(high, low);
        auto offsuit = offsuit_hand_indices(high, low);
        bool suited_uniform = is_uniform(range, suited);
        bool offsuit_uniform = is_uniform(range, offsuit);
        float suited_average = average(range, suited);
        float offsuit_average = average(range, offsuit);
        // Both sets uniform with different weights: one All group could not hold both.
        if (suited_uniform && offsuit_uniform && suited_average != offsuit_average) return true;
        // Example: suited uniform at 1 with off-suit mixed but positive; written apart, the suited
        // hands still form a group and only the off-suit hands need combos.
        if (suited_uniform != offsuit_uniform && suited_average > 0.0f && offsuit_average > 0.0f)
            return true;
    }
    return false;
}

void write_high_card_groups(const Range& range, std::vector<std::string>& pieces) {
    // High rank 0 has no lower rank, so the loop stops at 1.
    for (int high = 12; high >= 1; --high) {
        if (splits_by_suitedness(range, high)) {
            write_high_card_run(range, high, Suitedness::Suited, pieces);
            write_high_card_run(range, high, Suitedness::Offsuit, pieces);
        } else {
            write_high_card_run(range, high, Suitedness::All, pieces);
        }
    }
}

// Only classes that are not uniform are expanded here, and combos of weight 0 are skipped because
// a parsed range starts at 0.
void write_single_combos(const Range& range, std::vector<std::string>& pieces) {
    auto write_combo = [&](int rank1, int suit1, int rank2, int suit2) {
        float weight =
            range.weights[card_pair_index(make_card(rank1, suit1), make_card(rank2, suit2))];
        if (weight > 0.0f)
            pieces.push_back(with_weight({rank_to_char(rank1), suit_to_char(suit1),
                                          rank_to_char(rank2), suit_to_char(suit2)},
                                         weight));
    };
    for (int rank = 12; rank >= 0; --rank) {
        // Uniform pair ranks were written by write_pair_groups or have weight 0.
        if (is_uniform(range, pair_hand_indices(rank))) continue;
        for (int suit1 = 3; suit1 >= 0; --suit1)
            for (int suit2 = suit1 - 1; suit2 >= 0; --suit2) write_combo(rank, suit1, rank, suit2);
    }
    // Suited and off-suit sets are tested apart, so a split class gets combos only for its
    // non-uniform half.
    for (int high = 12; high >= 1; --high) {
        for (int low = high - 1; low >= 0; --low) {
            if (!is_uniform(range, suited_hand_indices(high, low)))
                for (int suit = 3; suit >= 0; --suit) write_combo(high, suit, low, suit);
            if (!is_uniform(range, offsuit_hand_indices(high, low)))
                for (int suit1 = 3; suit1 >= 0; --suit1)
                    for (int suit2 = 3; suit2 >= 0; --suit2)
                        if (suit1 != suit2) write_combo(high, suit1, low, suit2);
        }
    }
}

}  // namespace

Result<Range> Range::from_text(std::string_view text) {
    // Split at every ","; one trailing empty piece is dropped.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t comma = text.find(',', start);
        // With no comma found, comma is npos and the substring runs to the end.
        pieces.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Example: "AA," gives one piece; an empty text gives no pieces and the all-zero range, while
    // an empty middle piece, as in "AA,,KK", fails in parse_hand.
    if (pieces.back().empty()) pieces.pop_back();

    // Last piece first, so that the piece written first overwrites the others.
    Range range;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        auto applied = apply_piece(*piece, range);
        // The first failure stops parsing, and the pieces run last to first.
        if (!applied) return fail(applied.error());
    }
    return range;
}

bool Range::is_suit_symmetric() const {
    // Rank 0 has no lower rank, so only its pair is checked.
    for (int high = 12; high >= 0; --high) {
        if (!is_uniform(*this, pair_hand_indices(high))) return false;
        for (int low = high - 1; low >= 0; --low) {
            if (!is_uniform(*this, suited_hand_indices(high, low))) return false;
            if (!is_uniform(*this, offsuit_hand_indices(high, low))) return false;
        }
    }
    return true;
}

PrivateHands Range::live_hands(CardSet dead) const {
    PrivateHands hands;
    int index = 0;
    // `index` advances once per (c1, c2) with c1 < c2 in this nested order, so the weights must be
    // stored in that same order.
    for (int c1 = 0; c1 < kNumCards; ++c1) {
        for (int c2 = c1 + 1; c2 < kNumCards; ++c2, ++index) {
            // The strict test also drops NaN and negative weights.
            if (weights[index] > 0.0f && ((card_mask(c1) | card_mask(c2)) & dead) == 0) {
                hands.cards.emplace_back(Card(c1), Card(c2));
                hands.weights.push_back(weights[index]);
            }
        }
    }
    return hands;
}

std::string range_to_text(const Range& range) {
    std::vector<std::string> pieces;
    // The three writers name disjoint sets of hands and omit zero weights, so the parser's
    // last-to-first application gives each hand the weight it was written with.
    write_pair_groups(range, pieces);
    write_high_card_groups(range, pieces);
    write_single_combos(range, pieces);
    std::string text;
    for (const std::string& piece : pieces) {
        if (!text.empty()) text += ',';
        text += piece;
    }
    return text;
}

}  // namespace quillet
