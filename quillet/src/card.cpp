/*
 * Implements the card helpers: it turns pair indices back into cards through a table built once,
 * parses and prints ranks, suits and two-character cards, lists the pair indices of a grid cell's
 * hand class in fixed suit orders, and filters each player's hand positions against up to two
 * blocking cards. Parsing returns a Result that quotes the rejected text. Printing a rank outside
 * 0..12 aborts, while printing a suit masks its value.
 */
#include "quillet/src/card.hpp"

#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

// All pairs by index, built once: card_pair_from_index is used in hot set-up loops.
const std::array<std::pair<Card, Card>, kNumCardPairs>& pair_table() {
    // The lambda runs once, on first use; C++ initialises function-local statics exactly once even
    // across threads. card_pair_index maps each c1 < c2 to its own slot, so every entry is filled:
    // (0,1) goes to 0, (0,51) to 50 and (1,2) to (101 - 1) * 1 / 2 + 2 - 1 = 51.
    static const auto table = [] {
        std::array<std::pair<Card, Card>, kNumCardPairs> pairs{};
        for (int c1 = 0; c1 < kNumCards; ++c1)
            for (int c2 = c1 + 1; c2 < kNumCards; ++c2)
                pairs[card_pair_index(c1, c2)] = {Card(c1), Card(c2)};
        return pairs;
    }();
    return table;
}

constexpr char kRankChars[] = "23456789TJQKA";
constexpr char kSuitChars[] = "cdhs";

}  // namespace

std::pair<Card, Card> card_pair_from_index(int index) {
    // at() throws std::out_of_range for an index outside 0..1325 instead of reading past the
    // table.
    return pair_table().at(index);
}

Result<int> rank_from_char(std::string_view character) {
    // Empty or multi-byte text becomes '\0', which no case matches, so it fails while the message
    // still quotes the text as given.
    const char c = character.size() == 1 ? character[0] : '\0';
    switch (c) {
        case 'A':
        case 'a':
            return 12;
        case 'K':
        case 'k':
            return 11;
        case 'Q':
        case 'q':
            return 10;
        case 'J':
        case 'j':
            return 9;
        case 'T':
        case 't':
            return 8;
        default:
            // Digits map to ranks 0..7: '2' gives 0 and '9' gives 7, just below 'T' at 8.
            if (c >= '2' && c <= '9') return c - '2';
            return fail("Expected rank character: " + std::string(character));
    }
}

Result<int> suit_from_char(std::string_view character) {
    const char c = character.size() == 1 ? character[0] : '\0';
    // Only lowercase suit letters are accepted; "C" fails, unlike ranks, where both cases parse.
    switch (c) {
        case 'c':
            return 0;
        case 'd':
            return 1;
        case 'h':
            return 2;
        case 's':
            return 3;
        default:
            return fail("Expected suit character: " + std::string(character));
    }
}

char rank_to_char(int rank) {
    // A rank outside 0..12 aborts through broken_invariant rather than reading outside kRankChars.
    if (rank < 0 || rank > 12) {
        broken_invariant(("Invalid input: " + std::to_string(rank)).c_str());
    }
    return kRankChars[rank];
}

char suit_to_char(int suit) {
    // Masking with 3 keeps the index inside "cdhs" for any int, so 5 prints as 'd'.
    return kSuitChars[suit & 3];
}

std::array<int, 4> suited_hand_indices(int rank1, int rank2) {
    std::array<int, 4> indices{};
    for (int suit = 0; suit < 4; ++suit)
        indices[suit] = card_pair_index(make_card(rank1, suit), make_card(rank2, suit));
    return indices;
}

std::array<int, 12> offsuit_hand_indices(int rank1, int rank2) {
    std::array<int, 12> indices{};
    int n = 0;
    // For rank1 = A and rank2 = K this yields AcKd, AcKh, AcKs, then AdKc, AdKh, AdKs and so on:
    // 12 entries.
    for (int suit1 = 0; suit1 < 4; ++suit1)
        for (int suit2 = 0; suit2 < 4; ++suit2)
            if (suit1 != suit2)
                indices[n++] = card_pair_index(make_card(rank1, suit1), make_card(rank2, suit2));
    return indices;
}

std::array<int, 16> all_hand_indices(int rank1, int rank2) {
    std::array<int, 16> indices{};
    int n = 0;
    for (int suit1 = 0; suit1 < 4; ++suit1)
        for (int suit2 = 0; suit2 < 4; ++suit2)
            indices[n++] = card_pair_index(make_card(rank1, suit1), make_card(rank2, suit2));
    return indices;
}

std::array<int, 6> pair_hand_indices(int rank) {
    std::array<int, 6> indices{};
    int n = 0;
    for (int suit1 = 0; suit1 < 4; ++suit1)
        for (int suit2 = suit1 + 1; suit2 < 4; ++suit2)
            indices[n++] = card_pair_index(make_card(rank, suit1), make_card(rank, suit2));
    return indices;
}

std::array<std::vector<std::uint16_t>, 2> unblocked_hand_positions(
    const std::array<PrivateHands, 2>& hands, Card a, Card b) {
    const CardSet blocked = card_mask(a) | card_mask(b);
    std::array<std::vector<std::uint16_t>, 2> positions;
    for (int player = 0; player < 2; ++player) {
        const auto& cards = hands[player].cards;
        auto& out = positions[player];
        out.reserve(cards.size());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            auto [c1, c2] = cards[i];
            // card_mask(kNotDealt) is 0, so an undealt card adds nothing to `blocked` and removes
            // no hand.
            if (((card_mask(c1) | card_mask(c2)) & blocked) == 0)
                out.push_back(static_cast<std::uint16_t>(i));
        }
        // Asks to drop the capacity left unused by the full-size reserve above.
        out.shrink_to_fit();
    }
    return positions;
}

std::string card_to_string(Card card) {
    return {rank_to_char(rank_of(card)), suit_to_char(suit_of(card))};
}

Result<Card> card_from_string(const std::string& text) {
    // The length is checked first, so both substr calls below get one character each.
    if (text.size() != 2) return fail("Invalid card: " + text);
    auto rank = rank_from_char(text.substr(0, 1));
    if (!rank) return fail(rank.error());
    auto suit = suit_from_char(text.substr(1, 1));
    if (!suit) return fail(suit.error());
    // For example "Ah" gives rank 12 and suit 2, so card 12 * 4 + 2 = 50.
    return make_card(*rank, *suit);
}

}  // namespace quillet
