#include "quillet/src/isomorphism.hpp"

#include <string>

#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

constexpr std::uint16_t kAbsent = 0xFFFF;

constexpr Card exchange_suits(Card card, int s, int t) {
    int suit = suit_of(card);
    if (suit == s) return make_card(rank_of(card), t);
    if (suit == t) return make_card(rank_of(card), s);
    return card;
}

[[noreturn]] void broken(const char* what) {
    broken_invariant(("suit isomorphism: " + std::string(what)).c_str());
}

bool exchange_keeps_range(const Range& range, int s, int t) {
    for (int index = 0; index < kNumCardPairs; ++index) {
        auto [x, y] = card_pair_from_index(index);
        int image = card_pair_index(exchange_suits(x, s, t), exchange_suits(y, s, t));
        if (range.weights[index] != range.weights[image]) return false;
    }
    return true;
}

std::array<std::uint16_t, 4> rank_masks(CardSet board) {
    std::array<std::uint16_t, 4> masks{};
    for (int card = 0; card < kNumCards; ++card)
        if (board & card_mask(Card(card))) masks[suit_of(Card(card))] |= 1u << rank_of(Card(card));
    return masks;
}

}  // namespace

std::array<std::uint8_t, 4> suit_classes(const std::array<Range, 2>& ranges) {
    std::array<std::uint8_t, 4> classes{};
    std::uint8_t next_class = 1;
    for (int s = 1; s < 4; ++s) {
        int t = 0;
        while (t < s &&
               !(exchange_keeps_range(ranges[0], s, t) && exchange_keeps_range(ranges[1], s, t)))
            ++t;
        classes[s] = t < s ? classes[t] : next_class++;
    }
    return classes;
}

SuitIsomorphism replaced_suits(const std::array<std::uint16_t, 4>& masks,
                               const std::array<std::uint8_t, 4>& classes,
                               const std::array<std::uint16_t, 4>* also_equal) {
    // Taking the first matching lower suit means a partner is never itself
    // replaced: if s matched a replaced t, it also matched t's partner, which is
    // lower and was tried first.
    SuitIsomorphism iso;
    for (int s = 1; s < 4; ++s) {
        for (int t = 0; t < s; ++t) {
            bool same = masks[s] == masks[t] && classes[s] == classes[t] &&
                        (also_equal == nullptr || (*also_equal)[s] == (*also_equal)[t]);
            if (same) {
                iso.replaced[s] = true;
                iso.partner[s] = static_cast<std::uint8_t>(t);
                break;
            }
        }
    }
    return iso;
}

void suit_swap_list(PlayerSwapLists& entry, std::vector<std::uint16_t>& scratch, int s, int t,
                    const std::array<PrivateHands, 2>& hands) {
    scratch.resize(kNumCardPairs);
    for (int player = 0; player < 2; ++player) {
        SwapList& swaps = entry[player];
        if (!swaps.empty()) continue;
        const auto& cards = hands[player].cards;
        std::fill(scratch.begin(), scratch.end(), kAbsent);
        for (std::size_t i = 0; i < cards.size(); ++i)
            scratch[card_pair_index(cards[i].first, cards[i].second)] =
                static_cast<std::uint16_t>(i);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            auto [c1, c2] = cards[i];
            std::uint16_t k =
                scratch[card_pair_index(exchange_suits(c1, s, t), exchange_suits(c2, s, t))];
            if (k == kAbsent) broken("a hand's suit image is not a possible hand");
            if (i < k) swaps.emplace_back(static_cast<std::uint16_t>(i), k);
        }
        swaps.shrink_to_fit();
    }
}

void iso_card_refs(std::vector<std::uint8_t>& refs, std::vector<Card>& cards, CardSet dead,
                   const SuitIsomorphism& iso) {
    const bool record_cards = cards.empty();
    // Canonical cards are dealt in card order, so a card's canonical index is
    // the position of its child at the chance node.
    std::array<std::uint8_t, kNumCards> canonical_index{};
    std::uint8_t next_index = 0;
    for (int c = 0; c < kNumCards; ++c) {
        Card card = Card(c);
        if (dead & card_mask(card)) continue;
        int suit = suit_of(card);
        if (!iso.replaced[suit]) {
            canonical_index[card] = next_index++;
            continue;
        }
        // The partner suit is lower, so its card of this rank was visited; it
        // is live because both suits hold the same board ranks.
        Card image = make_card(rank_of(card), iso.partner[suit]);
        if (dead & card_mask(image)) broken("a reference points to a board card");
        refs.push_back(canonical_index[image]);
        if (record_cards) cards.push_back(card);
    }
}

SuitIsomorphismTables build_suit_isomorphism(const std::array<Card, 3>& flop, Card turn, Card river,
                                             const std::array<PrivateHands, 2>& hands,
                                             const std::array<Range, 2>& ranges) {
    SuitIsomorphismTables tables;
    const auto classes = suit_classes(ranges);
    const CardSet flop_set = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
    const auto flop_masks = rank_masks(flop_set);
    std::vector<std::uint16_t> scratch(kNumCardPairs);

    if (turn == kNotDealt) {
        const SuitIsomorphism iso = replaced_suits(flop_masks, classes);
        for (int s = 1; s < 4; ++s)
            if (iso.replaced[s])
                suit_swap_list(tables.turn_suit_swaps[s], scratch, s, iso.partner[s], hands);
        iso_card_refs(tables.turn_iso_refs, tables.turn_iso_cards, flop_set, iso);
    }

    if (river == kNotDealt) {
        for (int c = 0; c < kNumCards; ++c) {
            const Card card = Card(c);
            if (flop_set & card_mask(card)) continue;
            if (turn != kNotDealt && card != turn) continue;
            const CardSet dead = flop_set | card_mask(card);
            const auto masks = rank_masks(dead);
            // An undealt turn adds the flop masks to the test, which keeps the
            // turn card's suit out of every exchange: the result then depends
            // only on that suit, and one set of swap lists serves all its cards.
            const SuitIsomorphism iso =
                replaced_suits(masks, classes, turn == kNotDealt ? &flop_masks : nullptr);
            auto& swaps = tables.river_suit_swaps[suit_of(card)];
            for (int s = 1; s < 4; ++s)
                if (iso.replaced[s]) suit_swap_list(swaps[s], scratch, s, iso.partner[s], hands);
            iso_card_refs(tables.river_iso_refs[card], tables.river_iso_cards[suit_of(card)], dead,
                          iso);
        }
    }

    // The tables live as long as the game; keep them at their exact size.
    tables.turn_iso_refs.shrink_to_fit();
    tables.turn_iso_cards.shrink_to_fit();
    for (auto& refs : tables.river_iso_refs) refs.shrink_to_fit();
    for (auto& cards : tables.river_iso_cards) cards.shrink_to_fit();
    return tables;
}

}  // namespace quillet
