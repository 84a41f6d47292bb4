// The interpreter with the bunching effect on: the weights, the dealable
// cards, the equity and the expected values come from the game's bunching
// lists, which exist only for the canonical deals. The oracles sum the folded
// players' deals straight from their ranges, on the real board.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "quillet/src/game/bunching_setup.hpp"
#include "quillet/src/game/interpreter.hpp"
#include "quillet/src/hand.hpp"
#include "quillet/tests/bunching_oracle.hpp"
#include "quillet/tests/interpreter_fixture.hpp"

namespace quillet {
namespace {

using namespace testing;

// All tests share one solved game and one BunchingData through static pointers. They are built
// once in SetUpTestSuite and deleted in TearDownTestSuite. Each test first returns to the root,
// through return_to_root or to_turn_chance, so the tests do not depend on where an earlier test
// left the game.
class InterpreterBunching : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A monotone flop with suit-symmetric ranges: most turns and rivers
        // are dealt through a suit exchange.
        game_ = set_up_game(Spot{.board = "Qh7h2h",
                                 .oop = "AA,KK,AK,76s,K5s",
                                 .ip = "QQ-TT,AQs,KJs,A5s",
                                 .bet = "50%",
                                 .raise = ""})
                    .release();
        // The hands the folded players may hold. Their deals both weight the remaining hands and
        // remove cards from the deck.
        auto folded = Range::from_text("KK,AQ,77,55");
        ASSERT_TRUE(folded.ok());
        std::array<Card, 3> flop = game_->card_config.flop;
        // BunchingData gets the flop in ascending card order, not in the order it was dealt.
        std::sort(flop.begin(), flop.end());
        data_ = new BunchingData({*folded}, flop);
        // The bunching data is run to completion before it is applied to the game.
        oracle::run_to_completion(*data_);
        ASSERT_TRUE(apply_bunching(*game_, *data_).ok());
        // With a single folded range in the list, the game reports two dead cards.
        ASSERT_EQ(game_->bunching_dead_cards, 2u);
        // One iteration: the average strategies are uniform, so every line
        // keeps both ranges weighted.
        solve_and_finalize(*game_, 1);
    }
    // Tears down what SetUpTestSuite allocated with new.
    static void TearDownTestSuite() {
        delete game_;
        delete data_;
    }

    // This is the set of five board cards. It is only complete once the game holds both a turn and
    // a river.
    static CardSet board() {
        CardSet b = card_mask(game_->current_turn) | card_mask(game_->current_river);
        for (Card c : game_->card_config.flop) b |= card_mask(c);
        return b;
    }

    // The folded players' deals that leave both hands and the board free.
    static double pair_weight(HoleCards a, HoleCards b, CardSet board_cards) {
        // Hands that overlap each other or the board weigh nothing, and the oracle is not
        // consulted for them.
        if ((hand_mask(a) & hand_mask(b)) || ((hand_mask(a) | hand_mask(b)) & board_cards)) {
            return 0.0;
        }
        // The oracle sums the folded players' deals that avoid all of these cards.
        return oracle::brute_force_avoiding(*data_, hand_mask(a) | hand_mask(b) | board_cards);
    }

    // Checks at a river node: normalised weights and equity by definition.
    static void expect_river_answers(const char* where) {
        // The cached weights must be refreshed before current_weights and normalised_weights are
        // read.
        ASSERT_TRUE(game_->refresh_weight_cache().ok());
        const CardSet b = board();
        std::vector<Card> cards(game_->card_config.flop.begin(), game_->card_config.flop.end());
        cards.push_back(game_->current_turn);
        cards.push_back(game_->current_river);
        for (int p = 0; p < 2; ++p) {
            const auto& hands = game_->private_hands[p];
            const auto& opp = game_->private_hands[1 - p];
            auto equity = *game_->hand_equity(p);
            for (std::size_t h = 0; h < hands.size(); ++h) {
                double mass = 0.0, score = 0.0;
                auto value = [&](HoleCards x) {
                    std::array<Card, 7> seven = {cards[0], cards[1], cards[2], cards[3],
                                                 cards[4], x.first,  x.second};
                    return hand_value(seven);
                };
                for (std::size_t g = 0; g < opp.size(); ++g) {
                    // An opponent hand counts with its own weight times the weight of the folded
                    // deals that leave both hands and the board free.
                    double w = game_->current_weights[1 - p][g] * pair_weight(hands[h], opp[g], b);
                    if (w == 0.0) continue;
                    HandValue mine = value(hands[h]), theirs = value(opp[g]);
                    mass += w;
                    // A win scores 1, a tie 0.5 and a loss 0, each weighted by the same w as the
                    // mass.
                    score += w * (mine > theirs ? 1.0 : mine == theirs ? 0.5 : 0.0);
                }
                // Example: weight 1, facing two opponent hands of weight 0.5, each with a
                // folded-deal weight of 0.2, gives a mass of 0.2 and a normalised weight of 0.2.
                const double normalised = game_->current_weights[p][h] * mass;
                // The tolerance is relative, because folded-deal weights can make these values
                // very small.
                ASSERT_NEAR(game_->normalised_weights[p][h], normalised, 1e-5 * normalised)
                    << where << ", player " << p << ", hand " << h;
                // Equity is a ratio over the mass, so it is checked only where the hand keeps some
                // weight.
                if (normalised > 0.0) {
                    ASSERT_NEAR(equity[h], score / mass, 1e-5)
                        << where << ", player " << p << ", hand " << h;
                }
            }
        }
    }

    // Cards that can come: some pair of hands keeps a positive weight of the
    // folded players' deals with the card on the board.
    static CardSet dealable_by_definition() {
        const CardSet b = board();
        CardSet out = 0;
        for (int c = 0; c < kNumCards; ++c) {
            const CardSet with_card = b | card_mask(static_cast<Card>(c));
            if (b & card_mask(static_cast<Card>(c))) continue;
            bool found = false;
            for (HoleCards x : game_->private_hands[0]) {
                for (HoleCards y : game_->private_hands[1]) {
                    // One pair of hands with a positive weight is enough to make the card
                    // dealable, so the search stops there.
                    if (pair_weight(x, y, with_card) > 0.0) {
                        found = true;
                        break;
                    }
                }
                if (found) break;
            }
            if (found) out |= card_mask(static_cast<Card>(c));
        }
        return out;
    }

    // Back to the root, then two checks close the flop and stop at the turn chance node.
    static void to_turn_chance() {
        ASSERT_TRUE(game_->return_to_root().ok());
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, index_of(*game_, Action::check()));
    }

    static PostFlopGame* game_;
    static BunchingData* data_;
};

// Out-of-class definitions of the static pointers, null until SetUpTestSuite runs.
PostFlopGame* InterpreterBunching::game_ = nullptr;
BunchingData* InterpreterBunching::data_ = nullptr;

TEST_F(InterpreterBunching, DealableCardsFollowTheFoldedPlayersDeals) {
    // At the turn chance node, the game's dealable cards must match the brute-force set exactly.
    to_turn_chance();
    EXPECT_EQ(*game_->dealable_cards(), dealable_by_definition()) << "turn";
    // After a non-canonical turn the river's mask is exchanged back.
    play(*game_, card_of("Ks"));
    play(*game_, index_of(*game_, Action::check()));
    play(*game_, index_of(*game_, Action::check()));
    EXPECT_EQ(*game_->dealable_cards(), dealable_by_definition()) << "river after Ks";
}

TEST_F(InterpreterBunching, RiverWeightsAndEquityFollowTheFoldedPlayersDeals) {
    // Four turn and river pairs, each one replayed from the root.
    const std::array<std::pair<const char*, const char*>, 4> deals = {
        {{"Kc", "5d"}, {"Ks", "5c"}, {"Kd", "5s"}, {"5h", "Ad"}}};
    for (auto [turn, river] : deals) {
        to_turn_chance();
        play(*game_, card_of(turn));
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, card_of(river));
        const std::string where = std::string(turn) + " " + river;
        expect_river_answers(where.c_str());
        // Hands the folded players' deals leave no weight are out.
        for (int p = 0; p < 2; ++p) {
            for (std::size_t h = 0; h < game_->private_hands[p].size(); ++h) {
                // Hands already at zero weight are skipped. Every other hand needs at least one
                // opponent hand that leaves the folded players some deal.
                if (game_->current_weights[p][h] == 0.0f) continue;
                bool any = false;
                for (HoleCards g : game_->private_hands[1 - p]) {
                    any |= pair_weight(game_->private_hands[p][h], g, board()) > 0.0;
                }
                EXPECT_TRUE(any) << where << ", player " << p << ", hand " << h;
            }
        }
    }
}

TEST_F(InterpreterBunching, BothPlayersShareEquityAndPot) {
    // Across both players, the equities averaged by normalised weight must sum to 1, and the
    // expected values must sum to the pot.
    auto check = [](const char* where) {
        ASSERT_TRUE(game_->refresh_weight_cache().ok());
        double equity = 0.0, value = 0.0;
        for (int p = 0; p < 2; ++p) {
            const auto& nw = game_->normalised_weights[p];
            double total = 0.0, e = 0.0, v = 0.0;
            auto eq = *game_->hand_equity(p);
            auto ev = *game_->hand_expected_values(p);
            for (std::size_t h = 0; h < nw.size(); ++h) {
                total += nw[h];
                e += double(nw[h]) * eq[h];
                v += double(nw[h]) * ev[h];
            }
            equity += e / total;
            value += v / total;
        }
        // The pot counts the starting pot plus what both players have bet along the current line.
        const double pot =
            game_->tree_config.starting_pot + game_->bet_totals[0] + game_->bet_totals[1];
        EXPECT_NEAR(equity, 1.0, 1e-4) << where;
        // The expected values are in chips, so an absolute tolerance slightly looser than the one
        // for equity is used.
        EXPECT_NEAR(value, pot, 2e-3) << where;
    };
    ASSERT_TRUE(game_->return_to_root().ok());
    check("flop root");
    play(*game_, index_of(*game_, Action::check()));
    play(*game_, index_of(*game_, Action::check()));
    check("turn chance node");
    play(*game_, card_of("Ks"));
    check("turn root after Ks");
    // A turn bet and a call, so the river is checked with a pot larger than the starting one.
    play(*game_, index_of(*game_, Action::bet(50)));
    check("facing a turn bet");
    play(*game_, index_of(*game_, Action::call()));
    check("river chance node");
    play(*game_, card_of("5c"));
    check("river root after 5c");
    play(*game_, index_of(*game_, Action::check()));
    play(*game_, index_of(*game_, Action::check()));
    // After both river checks the line has reached showdown, where the same sums must still hold.
    check("showdown");
}

}  // namespace
}  // namespace quillet
