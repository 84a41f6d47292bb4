/*
 * Checks apply_bunching, which turns a finished BunchingData into lists of pair weights and
 * equities kept in the game, against the same values summed straight from their definition with
 * the oracle's brute force. Each list is a run of floats in bunching_values, one per opponent
 * hand. It is found through per-player offset tables for the flop, for each turn card or for each
 * turn-river pair, depending on the street the game starts on. Each test builds the folded
 * player's data, applies it to a game from set_up_game and reads the lists back through list_at.
 * Other tests cover the memory estimate, applying twice, the failure paths, and a solve that
 * converges with the effect on.
 */
#include "quillet/src/game/bunching_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "quillet/src/hand.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/bunching_oracle.hpp"
#include "quillet/tests/game_fixture.hpp"

namespace quillet {
namespace {

using testing::set_up_game;
using testing::Spot;

// One folded player with a suit-symmetric range, run to completion for the
// game's flop.
BunchingData folded_player(const PostFlopGame& game, const char* range_text = "22+,A2s+,KTo+") {
    // Parses the range text and runs the progress driver to the end. The flop is passed as a
    // sorted copy, so the game's own card order is left as it is.
    auto range = Range::from_text(range_text);
    EXPECT_TRUE(range.ok());
    std::array<Card, 3> flop = game.card_config.flop;
    std::sort(flop.begin(), flop.end());
    BunchingData data({*range}, flop);
    oracle::run_to_completion(data);
    return data;
}

CardSet cards_of(const HoleCards& hand) {
    return card_mask(hand.first) | card_mask(hand.second);
}

// Mask of the whole board. Callers pass kNotDealt for a street that is still to come.
CardSet board_of(const PostFlopGame& game, Card turn, Card river) {
    CardSet board = card_mask(turn) | card_mask(river);
    for (Card c : game.card_config.flop) board |= card_mask(c);
    return board;
}

// The weight of a pair of hands on a board, from the folded players' deals.
double pair_weight(const BunchingData& data, const HoleCards& h, const HoleCards& g, Card turn,
                   Card river) {
    // Hands that share a card, or that hold the turn or river, can never be dealt together, so
    // their weight is zero. Otherwise the weight is the sum over the folded players' deals that
    // avoid both hands and the board; brute_force_avoiding adds the flop to that set itself.
    if ((cards_of(h) & cards_of(g)) != 0) return 0.0;
    const CardSet both = cards_of(h) | cards_of(g);
    const CardSet board = card_mask(turn) | card_mask(river);
    if ((both & board) != 0) return 0.0;
    return oracle::brute_force_avoiding(data, both | board);
}

// +1, -1 or 0 as h beats, loses to or ties g on the full board.
int showdown(const PostFlopGame& game, const HoleCards& h, const HoleCards& g, Card turn,
             Card river) {
    const auto& f = game.card_config.flop;
    std::array<Card, 7> mine = {h.first, h.second, f[0], f[1], f[2], turn, river};
    std::array<Card, 7> theirs = {g.first, g.second, f[0], f[1], f[2], turn, river};
    const HandValue a = hand_value(mine), b = hand_value(theirs);
    // (a > b) - (a < b) maps the comparison to +1, -1 or 0 without a branch.
    return (a > b) - (a < b);
}

// Turn equity of (h, g) from its definition: every river card, each weighted
// by the deals that leave both hands and the board free.
double turn_equity(const PostFlopGame& game, const BunchingData& data, const HoleCards& h,
                   const HoleCards& g, Card turn) {
    double sum = 0.0;
    for (Card r = 0; r < kNumCards; ++r) {
        // Skips rivers already on the board and rivers in either hand. Each remaining river adds
        // the showdown sign times the pair's weight on that full board.
        if ((board_of(game, turn, kNotDealt) & card_mask(r)) != 0) continue;
        if (((cards_of(h) | cards_of(g)) & card_mask(r)) != 0) continue;
        sum += showdown(game, h, g, turn, r) * pair_weight(data, h, g, turn, r);
    }
    // 52 cards less 4 on the board and 4 in the two hands leave 44 rivers, and each folded player
    // holds two more. With one folded player the weighted sum is divided by 42.
    return sum / (44 - 2 * data.num_folded());
}

std::span<const float> list_at(const PostFlopGame& game, std::uint64_t offset, int player) {
    // A list for one of the player's hands holds one float per opponent hand. It therefore runs
    // the opponent's hand count long, starting at the stored offset into bunching_values.
    return std::span<const float>(game.bunching_values)
        .subspan(offset, game.private_hands[1 - player].size());
}

// Bytes the game's bunching lists hold, list headers at 24 bytes.
std::uint64_t bytes_held(const PostFlopGame& game) {
    // Counts each outer and inner vector as a 24-byte header plus 8 bytes per offset. It uses
    // capacity rather than size, so the count reflects the memory actually reserved.
    auto nested = [](const std::vector<std::vector<std::uint64_t>>& lists) {
        std::uint64_t bytes = 24 * lists.capacity();
        for (const auto& list : lists) bytes += 8 * list.capacity();
        return bytes;
    };
    // Values are 4-byte floats. Each strength entry is two vectors: 48 bytes of headers plus 2
    // bytes per element.
    std::uint64_t bytes = 4 * game.bunching_values.capacity();
    for (const auto& entry : game.bunching_strengths) {
        bytes += 48 + 2 * (entry[0].capacity() + entry[1].capacity());
    }
    for (int p = 0; p < 2; ++p) {
        bytes += 8 * game.bunching_flop_offsets[p].capacity();
        bytes += 8 * game.bunching_flop_equity_offsets[p].capacity();
        bytes += nested(game.bunching_turn_offsets[p]);
        bytes += nested(game.bunching_turn_equity_offsets[p]);
        bytes += nested(game.bunching_river_offsets[p]);
    }
    return bytes;
}

TEST(ApplyBunching, RiverGameHasOneBoardOfWeights) {
    auto game = set_up_game(Spot{.board = "Qh7h2h5c9d"});
    const BunchingData data = folded_player(*game);
    ASSERT_TRUE(apply_bunching(*game, data).ok());

    const Card turn = game->card_config.turn, river = game->card_config.river;
    // One folded player holds two cards, so two cards are dead.
    EXPECT_EQ(game->bunching_dead_cards, 2u);
    double oop_total = 0.0;
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(game->bunching_flop_offsets[p].empty());
        EXPECT_TRUE(game->bunching_turn_offsets[p].empty());
        EXPECT_TRUE(game->bunching_flop_equity_offsets[p].empty());
        EXPECT_TRUE(game->bunching_turn_equity_offsets[p].empty());
        // Of the 1326 card-pair lists, only the one at the dealt (turn, river) pair may be filled.
        const auto& river_lists = game->bunching_river_offsets[p];
        ASSERT_EQ(river_lists.size(), 1326u);
        const int board = card_pair_index(turn, river);
        for (int pair = 0; pair < kNumCardPairs; ++pair) {
            EXPECT_EQ(river_lists[pair].empty(), pair != board) << pair;
        }
        const auto& hands = game->private_hands;
        for (std::size_t h = 0; h < hands[p].size(); ++h) {
            auto list = list_at(*game, river_lists[board][h], p);
            for (std::size_t g = 0; g < hands[1 - p].size(); ++g) {
                const double expected =
                    pair_weight(data, hands[p][h], hands[1 - p][g], turn, river);
                ASSERT_NEAR(list[g], expected, 1e-6 * expected) << p << " " << h << " " << g;
                // The combo total is taken over the out-of-position player's pairs, so only p == 0
                // adds to it.
                if (p == 0) oop_total += expected;
            }
        }
    }
    EXPECT_NEAR(game->bunching_combo_total, oop_total, 1e-6 * oop_total);
}

TEST(ApplyBunching, TurnGameWeightsAndEquitiesFollowTheirDefinitions) {
    // Diamonds and spades are interchangeable on this board, so the spade
    // rivers come from the diamond boards through a suit exchange.
    auto game = set_up_game(Spot{.board = "Qh7h2h5c"});
    // Makes sure this board really has river suit exchanges, so the test covers that path.
    ASSERT_FALSE(game->river_iso_cards[suit_of(game->card_config.turn)].empty());
    const BunchingData data = folded_player(*game);
    ASSERT_TRUE(apply_bunching(*game, data).ok());

    const Card turn = game->card_config.turn;
    const auto& hands = game->private_hands;
    std::mt19937_64 rng(4);
    for (int p = 0; p < 2; ++p) {
        // Turn lists are indexed by turn card, and only the dealt turn has any.
        ASSERT_EQ(game->bunching_turn_offsets[p].size(), 52u);
        for (Card t = 0; t < kNumCards; ++t) {
            EXPECT_EQ(game->bunching_turn_offsets[p][t].empty(), t != turn) << int(t);
        }
        for (int trial = 0; trial < 25; ++trial) {
            const std::size_t h = rng() % hands[p].size(), g = rng() % hands[1 - p].size();
            // Passing kNotDealt for the river gives the pair's weight before the river is dealt.
            const double weight = pair_weight(data, hands[p][h], hands[1 - p][g], turn, kNotDealt);
            const double equity = turn_equity(*game, data, hands[p][h], hands[1 - p][g], turn);
            EXPECT_NEAR(list_at(*game, game->bunching_turn_offsets[p][turn][h], p)[g], weight,
                        1e-6 * weight);
            // The equity tolerance scales with the weight, not the equity. An equity made of wins
            // and losses can be close to zero while its weight is not.
            EXPECT_NEAR(list_at(*game, game->bunching_turn_equity_offsets[p][turn][h], p)[g],
                        equity, 1e-6 * weight);
        }
    }
    // The turn game's first level is the turn: the total is OOP's turn weights.
    double total = 0.0;
    for (std::size_t h = 0; h < hands[0].size(); ++h) {
        for (const HoleCards& g : hands[1])
            total += pair_weight(data, hands[0][h], g, turn, kNotDealt);
    }
    EXPECT_NEAR(game->bunching_combo_total, total, 1e-6 * total);
}

TEST(ApplyBunching, FlopGameEquitiesSumOverEveryTurnAndRiver) {
    // Clubs, diamonds and spades are interchangeable on this flop: most turn
    // cards are reached through a suit exchange.
    auto game = set_up_game(Spot{.board = "Qh7h2h", .oop = "AA,KK,AKs", .ip = "QQ,JJ,AQs"});
    // Makes sure turn suit exchanges exist on this flop.
    ASSERT_FALSE(game->turn_iso_cards.empty());
    const BunchingData data = folded_player(*game);
    ASSERT_TRUE(apply_bunching(*game, data).ok());

    const auto& hands = game->private_hands;
    std::mt19937_64 rng(8);
    for (int p = 0; p < 2; ++p) {
        for (int trial = 0; trial < 3; ++trial) {
            const std::size_t h = rng() % hands[p].size(), g = rng() % hands[1 - p].size();
            const HoleCards& mine = hands[p][h];
            const HoleCards& theirs = hands[1 - p][g];
            double equity = 0.0;
            for (Card t = 0; t < kNumCards; ++t) {
                if ((board_of(*game, kNotDealt, kNotDealt) & card_mask(t)) != 0) continue;
                if (((cards_of(mine) | cards_of(theirs)) & card_mask(t)) != 0) continue;
                equity += turn_equity(*game, data, mine, theirs, t);
            }
            // 52 cards less 3 on the flop and 4 in the hands leave 45 turns. The divisor also
            // drops the one folded player's two cards, matching turn_equity's 44 - 2.
            equity /= 45 - 2;
            const double weight = pair_weight(data, mine, theirs, kNotDealt, kNotDealt);
            EXPECT_NEAR(list_at(*game, game->bunching_flop_offsets[p][h], p)[g], weight,
                        1e-6 * weight);
            // Flop equity is a sum over two levels, so it gets the looser relative 1e-5.
            EXPECT_NEAR(list_at(*game, game->bunching_flop_equity_offsets[p][h], p)[g], equity,
                        1e-5 * weight);
        }
        // A hand that holds a turn card has no lists at that turn.
        for (Card t = 0; t < kNumCards; ++t) {
            const auto& offsets = game->bunching_turn_offsets[p][t];
            for (std::size_t h = 0; h < offsets.size(); ++h) {
                // An offset of 0 marks a hand with no list at that turn. It must be 0 exactly when
                // the hand holds the turn card.
                EXPECT_EQ(offsets[h] == 0, (cards_of(hands[p][h]) & card_mask(t)) != 0);
            }
        }
    }
}

TEST(ApplyBunching, EstimateEqualsTheBytesKept) {
    const Spot spots[] = {
        {.board = "Qh7h2h", .oop = "AA,KK,AKs", .ip = "QQ,JJ,AQs"},
        {.board = "Qh7h2h5c"},
        {.board = "Qh7h2h5c9d"},
        {.board = "Kd8s3c", .oop = "AKo,T9s", .ip = "JJ,KQs"},  // no suit exchange
    };
    for (const Spot& spot : spots) {
        auto game = set_up_game(spot);
        // The estimate is taken before apply_bunching. It must equal, byte for byte, the
        // capacities held afterwards, for a flop game, a turn game, a river game and a flop with
        // no suit exchange.
        auto estimate = memory_usage_bunching(*game);
        ASSERT_TRUE(estimate.ok());
        ASSERT_TRUE(apply_bunching(*game, folded_player(*game)).ok());
        EXPECT_EQ(*estimate, bytes_held(*game)) << spot.board;
    }
    PostFlopGame fresh;
    // A default-constructed game was never set up, so no estimate is given.
    EXPECT_EQ(memory_usage_bunching(fresh).error(), "Game is not successfully initialized");
}

TEST(ApplyBunching, ASecondApplicationRebuildsTheSameLists) {
    auto game = set_up_game(Spot{.board = "Qh7h2h5c"});
    const BunchingData data = folded_player(*game);
    ASSERT_TRUE(apply_bunching(*game, data).ok());
    const std::vector<float> values = game->bunching_values;
    const double total = game->bunching_combo_total;
    // Applying again to a game that already has lists must rebuild them, not add to them, so the
    // values and the total come out identical.
    ASSERT_TRUE(apply_bunching(*game, data).ok());
    EXPECT_EQ(game->bunching_values, values);
    EXPECT_EQ(game->bunching_combo_total, total);
}

// The fields of a game with the effect off: no dead cards, a zero total, and no values, strengths
// or river offsets.
void expect_bunching_off(const PostFlopGame& game) {
    EXPECT_EQ(game.bunching_dead_cards, 0u);
    EXPECT_EQ(game.bunching_combo_total, 0.0);
    EXPECT_TRUE(game.bunching_values.empty());
    EXPECT_TRUE(game.bunching_strengths.empty());
    EXPECT_TRUE(game.bunching_river_offsets[0].empty());
}

TEST(ApplyBunching, NoDealForAnyPairLeavesTheEffectOff) {
    auto game = set_up_game(Spot{.board = "Qh7h2h5c"});
    // The folded player's only hand holds a flop card.
    Range range;
    // The folded range's only hand pairs a flop card with card 0. No deal avoids the flop, so
    // every pair's weight is zero.
    range.weights[card_pair_index(game->card_config.flop[0], 0)] = 1.0f;
    std::array<Card, 3> flop = game->card_config.flop;
    std::sort(flop.begin(), flop.end());
    BunchingData impossible({range}, flop);
    oracle::run_to_completion(impossible);
    auto result = apply_bunching(*game, impossible);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Valid combination not found");
    expect_bunching_off(*game);

    // The game still solves, without the effect.
    auto pool = WorkerPool::create(2);
    ASSERT_TRUE(pool.ok());
    // Memory is allocated after the failed apply. Solving and exploitability must still work with
    // the effect off.
    ASSERT_TRUE(game->allocate_memory(false).ok());
    (*pool)->run([&] {
        for (std::uint32_t t = 0; t < 20; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    });
    auto exploit = (*pool)->run([&] { return exploitability(*game); });
    ASSERT_TRUE(exploit.ok());
    EXPECT_TRUE(std::isfinite(*exploit));
}

TEST(ApplyBunching, RefusedMemoryLeavesTheEffectOff) {
    auto game = set_up_game(Spot{.board = "Qh7h2h5c"});
    const BunchingData data = folded_player(*game);
    ASSERT_TRUE(apply_bunching(*game, data).ok());
    // After a successful apply, memory_usage_bunching gives the exact byte count, and a limit one
    // byte lower must be refused.
    const std::uint64_t needed = *memory_usage_bunching(*game);
    auto result = apply_bunching(*game, data, needed - 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Not enough memory for the bunching weights: " + std::to_string(needed) +
                  " bytes needed, " + std::to_string(needed - 1) + " bytes available");
    // The refusal also clears the lists the first apply built, and the game stays in SetUp.
    expect_bunching_off(*game);
    EXPECT_EQ(game->state, GameState::SetUp);
}

TEST(ApplyBunching, NeedsASetUpGame) {
    PostFlopGame game;
    // The data is complete; only the game is missing its setup.
    BunchingData data({oracle::uniform_range(1.0f)}, {0, 1, 2});
    oracle::run_to_completion(data);
    auto result = apply_bunching(game, data);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Game is not successfully initialized");
}

TEST(ApplyBunching, ATurnGameWithTheEffectConverges) {
    auto game = set_up_game(
        Spot{.board = "Qh7h2h5c", .oop = "AA,KK,AK,76s,54s", .ip = "QQ-99,AQs,KJs,A5s"});
    auto pool = WorkerPool::create(4);
    ASSERT_TRUE(pool.ok());
    // Here memory is allocated before bunching is applied, and apply_bunching runs on the pool.
    ASSERT_TRUE(game->allocate_memory(false).ok());
    const BunchingData data = folded_player(*game, "22+,A2+,K9+,QTs+");
    ASSERT_TRUE((*pool)->run([&] { return apply_bunching(*game, data); }).ok());
    std::vector<float> exploits;
    // t carries across the three runs, so the iterations are numbered 0 to 399 without restarting.
    std::uint32_t t = 0;
    for (std::uint32_t until : {10u, 100u, 400u}) {
        (*pool)->run([&] {
            for (; t < until; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
        });
        auto e = (*pool)->run([&] { return exploitability(*game); });
        ASSERT_TRUE(e.ok());
        exploits.push_back(*e);
    }
    // After 400 iterations, exploitability must be below a quarter of its value after 10, and
    // below 0.5 in absolute terms.
    EXPECT_LT(exploits[2], exploits[0] / 4);
    EXPECT_LT(exploits[2], 0.005f * 100) << "half a percent of the pot";
}

}  // namespace
}  // namespace quillet
