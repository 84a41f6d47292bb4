#pragma once
// Range: one player's weight for each of the 1,326 two-card hands, in
// card_pair_index order, and its text form («AA-TT,A5s+,KQo:0.5»).
//
// A weight of 0 means the hand is not in the range. The parser only produces
// weights in [0, 1]; callers that set weights directly (the range grid) may
// store anything, so the writer and the queries cope with any float. The
// default range is all zeros.
//
// Text form: pieces separated by ",", each a hand class, a plus range or a dash
// range, optionally followed by ":" and a weight. Pieces are applied from the
// last to the first, overwriting, so the piece written first wins. Parsing and
// writing are linear in the text and in the 1,326 weights; neither allocates
// per hand beyond the result.

#include <array>
#include <string>
#include <string_view>

#include "quillet/src/card.hpp"
#include "quillet/src/result.hpp"

namespace quillet {

struct Range {
    std::array<float, kNumCardPairs> weights{};

    // Fails with the message of the last bad piece in the text.
    static Result<Range> from_text(std::string_view text);

    // True when every pair rank, every suited class and every off-suit class
    // holds one weight (exact comparison; a NaN weight makes it false).
    bool is_suit_symmetric() const;

    // The hands with weight above 0 and no card in `dead`, in ascending pair
    // index: the player's private-hand list on a board.
    PrivateHands live_hands(CardSet dead) const;
};

// The shortest text that names every weighted hand, as described at the top.
std::string range_to_text(const Range& range);

}  // namespace quillet
