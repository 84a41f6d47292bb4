/*
 * Tests the suit-isomorphism tables: suit_classes, which groups suits whose exchange leaves both
 * ranges unchanged, and build_suit_isomorphism. For the turn chance node, and for the river after
 * each turn card, the tables list the non-canonical cards, a reference from each to a canonical
 * card, and per suit the pairs of hand indices the exchange moves. The helpers compute suit
 * exchanges directly from the card numbering, so they check the engine without using it. IsoSpot
 * builds the live hands and the tables from a flop, an optional turn and two ranges. Hand-worked
 * flops check particular cases, and a seeded random test compares every table with a brute-force
 * definition.
 */
#include "quillet/src/isomorphism.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quillet {
namespace {

// The text must parse; the result is dereferenced without a check.
Card card(const char* text) {
    return *card_from_string(text);
}

Range range_of(const char* text) {
    return *Range::from_text(text);
}

// Every one of the 1326 combos at weight 1, which every suit exchange keeps.
Range full_range() {
    Range range;
    range.weights.fill(1.0f);
    return range;
}

// Suit numbers match the card numbering, in which a card's suit is c % 4.
constexpr int kClubs = 0, kDiamonds = 1, kHearts = 2, kSpades = 3;

// Written from the definition, apart from the engine's own helper.
Card with_suits_exchanged(Card c, int s, int t) {
    // Only the suit part changes, so the rank is kept. Example: with s = 2 and t = 0, card 6 (suit
    // 2) becomes 4, and a suit-1 card stays put.
    int suit = c % 4;
    return Card(c - suit + (suit == s ? t : suit == t ? s : suit));
}

// Maps each member card through the exchange; a set is kept when the image equals the set.
CardSet set_with_suits_exchanged(CardSet cards, int s, int t) {
    CardSet image = 0;
    for (int c = 0; c < 52; ++c)
        if (cards >> c & 1) image |= CardSet{1} << with_suits_exchanged(Card(c), s, t);
    return image;
}

// True when every combo weighs the same as the combo the exchange turns it into.
bool range_keeps(const Range& range, int s, int t) {
    for (int c1 = 0; c1 < 52; ++c1)
        for (int c2 = c1 + 1; c2 < 52; ++c2)
            if (range.weights[card_pair_index(c1, c2)] !=
                range.weights[card_pair_index(with_suits_exchanged(c1, s, t),
                                              with_suits_exchanged(c2, s, t))])
                return false;
    return true;
}

struct IsoSpot {
    std::array<Card, 3> flop;
    Card turn;
    std::array<Range, 2> ranges;
    std::array<PrivateHands, 2> hands;
    SuitIsomorphismTables tables;

    IsoSpot(const char* a, const char* b, const char* c, Card turn_card, std::array<Range, 2> rs)
        : flop{card(a), card(b), card(c)}, turn(turn_card), ranges(std::move(rs)) {
        // The flop and the turn (when one is given) are dead, so neither player holds hands
        // touching them.
        CardSet dead = flop_set() | card_mask(turn);
        hands = {ranges[0].live_hands(dead), ranges[1].live_hands(dead)};
        // No river is passed, so the tables cover the turn and river chance nodes below this spot.
        tables = build_suit_isomorphism(flop, turn, kNotDealt, hands, ranges);
    }

    CardSet flop_set() const {
        return card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
    }
};

// Live cards of the given suits in ascending card order, which is the order the expected card
// lists use.
std::vector<Card> cards_of_suits(std::initializer_list<int> suits, CardSet dead) {
    std::vector<Card> cards;
    for (int c = 0; c < 52; ++c)
        if (!(dead >> c & 1) && std::find(suits.begin(), suits.end(), c % 4) != suits.end())
            cards.push_back(Card(c));
    return cards;
}

// The canonical card each non-canonical card refers to: canonical cards are the
// live cards that are not listed, numbered in card order.
std::vector<Card> referenced_cards(const std::vector<std::uint8_t>& refs,
                                   const std::vector<Card>& cards, CardSet dead) {
    std::vector<Card> canonical;
    for (int c = 0; c < 52; ++c)
        if (!(dead >> c & 1) && std::find(cards.begin(), cards.end(), Card(c)) == cards.end())
            canonical.push_back(Card(c));
    std::vector<Card> targets;
    for (std::uint8_t ref : refs) {
        // A reference past the end is reported and mapped to kNotDealt, so the caller's
        // comparisons fail instead of reading out of range.
        EXPECT_LT(ref, canonical.size());
        targets.push_back(ref < canonical.size() ? canonical[ref] : kNotDealt);
    }
    return targets;
}

// Every reference of one chance node points to the card of the same rank in
// `partner`'s suit.
void expect_refs_to_suit(const std::vector<std::uint8_t>& refs, const std::vector<Card>& cards,
                         CardSet dead, const std::array<int, 4>& partner) {
    // partner maps each suit to the suit its cards refer to; a suit mapped to itself is never
    // replaced.
    ASSERT_EQ(refs.size(), cards.size());
    auto targets = referenced_cards(refs, cards, dead);
    for (std::size_t i = 0; i < cards.size(); ++i)
        EXPECT_EQ(targets[i], make_card(rank_of(cards[i]), partner[suit_of(cards[i])]))
            << card_to_string(cards[i]);
}

// Each player's list holds exactly the hands that the exchange of s and t
// moves, each pair once with the lower position first.
void expect_swaps(const PlayerSwapLists& lists, const std::array<PrivateHands, 2>& hands, int s,
                  int t) {
    for (int player = 0; player < 2; ++player) {
        const auto& own = hands[player].cards;
        // How often each hand index appears in the list; the check below wants 1 for a hand the
        // exchange moves and 0 otherwise.
        std::vector<int> seen(own.size());
        for (auto [i, k] : lists[player]) {
            ASSERT_LT(i, k);
            ASSERT_LT(k, own.size());
            auto [a, b] = own[i];
            auto [x, y] = own[k];
            Card ea = with_suits_exchanged(a, s, t), eb = with_suits_exchanged(b, s, t);
            // The partner hand must be the exchanged image, compared with the two cards ordered.
            EXPECT_EQ(std::minmax(ea, eb), std::minmax(x, y)) << s << t;
            ++seen[i];
            ++seen[k];
        }
        for (std::size_t i = 0; i < own.size(); ++i) {
            auto [a, b] = own[i];
            bool moves = std::minmax(with_suits_exchanged(a, s, t),
                                     with_suits_exchanged(b, s, t)) != std::minmax(a, b);
            EXPECT_EQ(seen[i], moves ? 1 : 0) << "player " << player << " hand " << i;
        }
    }
}

bool all_empty(const PlayerSwapLists& lists) {
    return lists[0].empty() && lists[1].empty();
}

// Classes are numbered in the order of first appearance from clubs upward. The first case gives
// all suits class 0; singling out hearts gives them class 1; two different singled-out suits give
// 1 and 2.
TEST(SuitClasses, GroupSuitsWhoseExchangeKeepsBothRanges) {
    struct Case {
        std::array<Range, 2> ranges;
        std::array<std::uint8_t, 4> classes;
        const char* why;
    };
    const Case cases[] = {
        {{full_range(), full_range()}, {0, 0, 0, 0}, "full ranges are symmetric"},
        {{range_of("AhKh"), full_range()}, {0, 0, 1, 0}, "only hearts are singled out"},
        {{range_of("AsKs"), range_of("AhKh")}, {0, 0, 1, 2}, "each player singles out a suit"},
        {{range_of("AhKh,AsKs"), range_of("AhKh,AsKs")}, {0, 0, 1, 1}, "hearts and spades pair"},
        {{range_of("AcKc,AKs:0.5"), full_range()},
         {0, 1, 1, 1},
         "one club combo differs (the earlier piece wins)"},
    };
    for (const Case& c : cases) EXPECT_EQ(suit_classes(c.ranges), c.classes) << c.why;
}

// Clubs are empty and the other suits each hold one flop card of a different rank, so no two suits
// match and no table has an entry.
TEST(SuitIsomorphism, RainbowFlopOfThreeRanksReplacesNothing) {
    IsoSpot spot("Qs", "Jh", "2d", kNotDealt, {full_range(), full_range()});
    const auto& t = spot.tables;
    EXPECT_TRUE(t.turn_iso_refs.empty());
    EXPECT_TRUE(t.turn_iso_cards.empty());
    // A turn 2c gives clubs and diamonds the same ranks, but not on the flop.
    for (const auto& refs : t.river_iso_refs) EXPECT_TRUE(refs.empty());
    for (const auto& cards : t.river_iso_cards) EXPECT_TRUE(cards.empty());
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(all_empty(t.turn_suit_swaps[s]));
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(all_empty(t.river_suit_swaps[s][r]));
    }
}

// Clubs, diamonds and spades are empty on the flop and the ranges are full, so diamonds and spades
// fold onto clubs, the lowest matching suit.
TEST(SuitIsomorphism, MonotoneFlopFoldsTheThreeEmptySuits) {
    IsoSpot spot("Ah", "7h", "2h", kNotDealt, {full_range(), full_range()});
    const auto& t = spot.tables;
    const CardSet flop = spot.flop_set();

    EXPECT_EQ(t.turn_iso_cards, cards_of_suits({kDiamonds, kSpades}, flop));
    // The reference vector is sized exactly, with no spare capacity.
    EXPECT_EQ(t.turn_iso_refs.capacity(), t.turn_iso_refs.size());
    expect_refs_to_suit(t.turn_iso_refs, t.turn_iso_cards, flop, {0, kClubs, 2, kClubs});
    expect_swaps(t.turn_suit_swaps[kDiamonds], spot.hands, kDiamonds, kClubs);
    expect_swaps(t.turn_suit_swaps[kSpades], spot.hands, kSpades, kClubs);
    EXPECT_TRUE(all_empty(t.turn_suit_swaps[kHearts]));

    // River after a club: diamonds and spades still match each other.
    const Card kc = card("Kc");
    // A club turn gives clubs a king, so only spades still match diamonds and fold onto them.
    EXPECT_EQ(t.river_iso_cards[kClubs], cards_of_suits({kSpades}, flop));
    expect_refs_to_suit(t.river_iso_refs[kc], t.river_iso_cards[kClubs], flop | card_mask(kc),
                        {0, 1, 2, kDiamonds});
    expect_swaps(t.river_suit_swaps[kClubs][kSpades], spot.hands, kSpades, kDiamonds);
    // River after a heart: the flop's folding stands.
    const Card kh = card("Kh");
    EXPECT_EQ(t.river_iso_cards[kHearts], cards_of_suits({kDiamonds, kSpades}, flop));
    expect_refs_to_suit(t.river_iso_refs[kh], t.river_iso_cards[kHearts], flop | card_mask(kh),
                        {0, kClubs, 2, kClubs});
    // A turn card's own suit is never replaced nor a partner.
    EXPECT_EQ(t.river_iso_cards[kSpades], cards_of_suits({kDiamonds}, flop));
    expect_swaps(t.river_suit_swaps[kSpades][kDiamonds], spot.hands, kDiamonds, kClubs);
}

// Clubs and diamonds each hold a 7, so diamonds fold onto clubs; spades are empty while hearts
// hold the 2, so those two differ.
TEST(SuitIsomorphism, PairedFlopFoldsThePairSuits) {
    IsoSpot spot("7c", "7d", "2h", kNotDealt, {full_range(), full_range()});
    const auto& t = spot.tables;
    EXPECT_EQ(t.turn_iso_cards, cards_of_suits({kDiamonds}, spot.flop_set()));
    expect_refs_to_suit(t.turn_iso_refs, t.turn_iso_cards, spot.flop_set(), {0, kClubs, 2, 3});
    expect_swaps(t.turn_suit_swaps[kDiamonds], spot.hands, kDiamonds, kClubs);
    // A spade turn of the heart's rank matches hearts now, but not on the flop.
    const Card two_s = card("2s");
    // After 2s the spades still refer only where the flop allows: diamonds to clubs, and spades
    // stay canonical.
    expect_refs_to_suit(t.river_iso_refs[two_s], t.river_iso_cards[kSpades],
                        spot.flop_set() | card_mask(two_s), {0, kClubs, 2, 3});
    EXPECT_EQ(t.river_iso_cards[kSpades], cards_of_suits({kDiamonds}, spot.flop_set()));
}

TEST(SuitIsomorphism, ARangeThatSinglesOutASuitKeepsItOut) {
    IsoSpot spot("Td", "8d", "3d", kNotDealt, {range_of("AhKh"), full_range()});
    const auto& t = spot.tables;
    // Clubs, hearts and spades share the empty mask, but hearts have a class
    // of their own.
    EXPECT_EQ(t.turn_iso_cards, cards_of_suits({kSpades}, spot.flop_set()));
    expect_refs_to_suit(t.turn_iso_refs, t.turn_iso_cards, spot.flop_set(), {0, 1, 2, kClubs});
    expect_swaps(t.turn_suit_swaps[kSpades], spot.hands, kSpades, kClubs);
    EXPECT_TRUE(all_empty(t.turn_suit_swaps[kHearts]));
    // For every turn, no river reference points to a heart; a flop card's list is empty, which
    // yields no targets.
    for (int c = 0; c < 52; ++c) {
        auto targets = referenced_cards(t.river_iso_refs[c], t.river_iso_cards[c % 4],
                                        spot.flop_set() | card_mask(Card(c)));
        for (Card target : targets) EXPECT_NE(suit_of(target), kHearts);
    }
    for (const auto& cards : t.river_iso_cards)
        for (Card c : cards) EXPECT_NE(suit_of(c), kHearts);
}

// With the turn fixed at Kd only that turn's river entries exist. Clubs and spades stay empty
// while diamonds now hold a king, so spades fold onto clubs, filed under the turn suit diamonds.
TEST(SuitIsomorphism, FixedTurnFillsOnlyItsRiverEntries) {
    const Card turn = card("Kd");
    IsoSpot spot("Ah", "7h", "2h", turn, {full_range(), full_range()});
    const auto& t = spot.tables;
    const CardSet dead = spot.flop_set() | card_mask(turn);
    EXPECT_TRUE(t.turn_iso_refs.empty());
    EXPECT_TRUE(t.turn_iso_cards.empty());
    for (int c = 0; c < 52; ++c) EXPECT_EQ(t.river_iso_refs[c].empty(), c != turn) << c;
    EXPECT_EQ(t.river_iso_cards[kDiamonds], cards_of_suits({kSpades}, dead));
    expect_refs_to_suit(t.river_iso_refs[turn], t.river_iso_cards[kDiamonds], dead,
                        {0, 1, 2, kClubs});
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(all_empty(t.turn_suit_swaps[s]));
        if (s != kDiamonds) {
            EXPECT_TRUE(t.river_iso_cards[s].empty());
        }
        for (int r = 0; r < 4; ++r) {
            if (s != kDiamonds || r != kSpades) {
                EXPECT_TRUE(all_empty(t.river_suit_swaps[s][r]));
            }
        }
    }
    expect_swaps(t.river_suit_swaps[kDiamonds][kSpades], spot.hands, kSpades, kClubs);
}

// From the definition: a card is non-canonical exactly when some lower suit
// can be exchanged with its suit without changing the dead cards (and, on the
// river of an undealt turn, the flop) or either range; it then refers to the
// same rank in the lowest such suit, and the swap list of its suit exchanges
// exactly those two suits.
void expect_chance_node_sound(const IsoSpot& spot, const std::vector<std::uint8_t>& refs,
                              const std::vector<Card>& cards, CardSet dead,
                              const std::array<PlayerSwapLists, 4>& swaps) {
    std::array<int, 4> partner = {0, 1, 2, 3};
    // Lower suits are tried from clubs up and the loop stops at the first match, so each suit
    // refers to the lowest suit it can exchange with.
    for (int s = 1; s < 4; ++s) {
        for (int t = 0; t < s; ++t) {
            // At the turn node dead equals the flop, so the flop condition adds nothing there; at
            // a river it also demands that the flop alone be kept.
            if (set_with_suits_exchanged(dead, s, t) == dead &&
                set_with_suits_exchanged(spot.flop_set(), s, t) == spot.flop_set() &&
                range_keeps(spot.ranges[0], s, t) && range_keeps(spot.ranges[1], s, t)) {
                partner[s] = t;
                break;
            }
        }
    }
    std::vector<Card> expected_cards;
    for (int c = 0; c < 52; ++c)
        if (!(dead >> c & 1) && partner[c % 4] != c % 4) expected_cards.push_back(Card(c));
    EXPECT_EQ(cards, expected_cards);
    expect_refs_to_suit(refs, cards, dead, partner);
    for (int s = 0; s < 4; ++s) {
        if (partner[s] == s) {
            EXPECT_TRUE(all_empty(swaps[s]));
        } else {
            expect_swaps(swaps[s], spot.hands, s, partner[s]);
        }
    }
}

TEST(SuitIsomorphism, RandomFlopsAgreeWithTheDefinition) {
    // Fixed seed, so every run checks the same sixty spots.
    std::mt19937 rng(2026);
    int folding_nodes = 0;
    for (int trial = 0; trial < 60; ++trial) {
        // Suit-symmetric ranges with random class weights; every third trial
        // breaks the symmetry with one combo.
        std::array<Range, 2> ranges;
        for (Range& range : ranges) {
            // One weight per pair of ranks and suitedness, so every combo's weight is unchanged by
            // any suit exchange.
            std::array<float, 13 * 13 * 2> cell{};
            for (float& w : cell) w = std::array{0.0f, 0.5f, 1.0f}[rng() % 3];
            for (int c1 = 0; c1 < 52; ++c1)
                for (int c2 = c1 + 1; c2 < 52; ++c2)
                    range.weights[card_pair_index(c1, c2)] =
                        cell[(rank_of(c1) * 13 + rank_of(c2)) * 2 + (c1 % 4 == c2 % 4)];
            // One random combo changes to 0.25, which usually singles out its suits.
            if (trial % 3 == 0) range.weights[rng() % 1326] = 0.25f;
        }
        // Few ranks and suits, so that paired, two-tone and monotone flops
        // come up often.
        std::array<Card, 3> flop{};
        CardSet used = 0;
        for (Card& c : flop) {
            do {
                // Five ranks, and on odd trials only two suits, so paired, two-tone and monotone
                // flops come up often.
                c = make_card(8 + rng() % 5, rng() % (trial % 2 ? 2 : 4));
            } while (used & card_mask(c));
            used |= card_mask(c);
        }
        // IsoSpot takes card text, so the drawn cards are turned back into strings.
        std::string texts[3] = {card_to_string(flop[0]), card_to_string(flop[1]),
                                card_to_string(flop[2])};
        IsoSpot spot(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), kNotDealt, ranges);
        SCOPED_TRACE(texts[0] + texts[1] + texts[2]);
        const auto& t = spot.tables;

        expect_chance_node_sound(spot, t.turn_iso_refs, t.turn_iso_cards, spot.flop_set(),
                                 t.turn_suit_swaps);
        folding_nodes += !t.turn_iso_refs.empty();
        // Each turn card has its own river node; flop cards must have no entries at all.
        for (int c = 0; c < 52; ++c) {
            if (spot.flop_set() & card_mask(Card(c))) {
                EXPECT_TRUE(t.river_iso_refs[c].empty());
                continue;
            }
            SCOPED_TRACE(card_to_string(Card(c)));
            // The river card list and swap lists are stored per turn suit, while the references
            // are stored per turn card.
            expect_chance_node_sound(spot, t.river_iso_refs[c], t.river_iso_cards[c % 4],
                                     spot.flop_set() | card_mask(Card(c)),
                                     t.river_suit_swaps[c % 4]);
            folding_nodes += !t.river_iso_refs[c].empty();
        }
    }
    EXPECT_GT(folding_nodes, 500);  // the flops must exercise the folding
}

}  // namespace
}  // namespace quillet
