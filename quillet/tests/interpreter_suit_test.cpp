// Suit symmetry of everything the interpreter reports.
//
// On a monotone flop with suit-symmetric ranges, exchanging the three other
// suits maps the game onto itself, so the answers after dealing a turn and a
// river must be the answers after dealing their images, with every hand
// exchanged the same way. The tree stores only the smallest image of each
// deal; comparing every deal with its smallest image (found here from the
// definition, not from the game's tables) checks every suit exchange the
// interpreter applies, after a non-canonical turn, a non-canonical river, or
// both.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "quillet/src/game/interpreter.hpp"
#include "quillet/tests/interpreter_fixture.hpp"

namespace quillet {
namespace {

using namespace testing;

using SuitMap = std::array<int, 4>;

Card map_card(const SuitMap& map, Card c) {
    return make_card(rank_of(c), map[suit_of(c)]);
}

// The suit exchanges that keep the hearts flop: every order of c, d, s.
std::vector<SuitMap> symmetries() {
    std::vector<SuitMap> maps;
    std::array<int, 3> others = {0, 1, 3};
    do {
        maps.push_back(SuitMap{others[0], others[1], 2, others[2]});
    } while (std::next_permutation(others.begin(), others.end()));
    return maps;
}

// What the interpreter reports at one node, per hand in the real arrangement.
struct Report {
    PerPlayer<std::vector<float>> weights, equity, ev;
    std::vector<float> strategy, action_ev;  // of the player to act
    int acting = -1;
};

Report report(PostFlopGame& game) {
    Report r;
    EXPECT_TRUE(game.refresh_weight_cache().ok());
    const GameTreeNode& node = game.current_node();
    for (int p = 0; p < 2; ++p) {
        r.weights[p] = game.current_weights[p];
        r.equity[p] = *game.hand_equity(p);
        r.ev[p] = *game.hand_expected_values(p);
    }
    if (!node.is_chance() && !game.is_closed(node)) {
        r.acting = node.acting_player();
        r.strategy = *game.current_strategy();
        r.action_ev = *game.action_expected_values(r.acting);
    }
    return r;
}

class SuitSymmetry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No flop bets: the flop actions are single, so the weights that
        // reach the turn are the initial ones and every answer below comes
        // from the stored subtree of the representative deal.
        Spot spot{.board = "Qh7h2h",
                  .oop = "AA,KK,QQ,AK,KQs,76s,K5s,55",
                  .ip = "QQ-99,AQs,KJs,K5o,65s,A5s"};
        ActionTreeConfig config = tree_config_of(spot);
        config.flop_bet_sizes = {};
        config.turn_bet_sizes = {*parse_bet_raise_sizes("50%", ""),
                                 *parse_bet_raise_sizes("75%", "")};
        game_ = game_of(card_config_of(spot), config).release();
        solve_and_finalize(*game_, 12);
        for (int p = 0; p < 2; ++p) {
            position_[p].fill(-1);
            for (std::size_t h = 0; h < game_->private_hands[p].size(); ++h) {
                HoleCards c = game_->private_hands[p][h];
                position_[p][card_pair_index(c.first, c.second)] = static_cast<int>(h);
            }
        }
    }
    static void TearDownTestSuite() { delete game_; }

    // The position of hand h of player p once its suits are mapped.
    static std::size_t mapped_hand(int p, std::size_t h, const SuitMap& map) {
        HoleCards c = game_->private_hands[p][h];
        int at = position_[p][card_pair_index(map_card(map, c.first), map_card(map, c.second))];
        EXPECT_GE(at, 0) << "the ranges are not symmetric";
        return static_cast<std::size_t>(at);
    }

    // real must equal mapped at the exchanged hands (rows of `hands` values).
    static void expect_mapped(const std::vector<float>& real, const std::vector<float>& mapped,
                              int p, const SuitMap& map, const char* what) {
        const std::size_t hands = game_->private_hands[p].size();
        ASSERT_EQ(real.size(), mapped.size()) << what;
        for (std::size_t row = 0; row * hands < real.size(); ++row) {
            for (std::size_t h = 0; h < hands; ++h) {
                float a = real[row * hands + h];
                float b = mapped[row * hands + mapped_hand(p, h, map)];
                // Sums over the opponent's hands run in another order after
                // the exchange, so the last bits may differ.
                ASSERT_NEAR(a, b, 2e-5 * (1.0 + std::fabs(a)))
                    << what << ", player " << p << ", row " << row << ", hand " << h;
            }
        }
    }

    static void expect_mapped(const Report& real, const Report& mapped, const SuitMap& map) {
        for (int p = 0; p < 2; ++p) {
            expect_mapped(real.weights[p], mapped.weights[p], p, map, "weights");
            expect_mapped(real.equity[p], mapped.equity[p], p, map, "equity");
            expect_mapped(real.ev[p], mapped.ev[p], p, map, "expected values");
        }
        ASSERT_EQ(real.acting, mapped.acting);
        if (real.acting >= 0) {
            expect_mapped(real.strategy, mapped.strategy, real.acting, map, "strategy");
            expect_mapped(real.action_ev, mapped.action_ev, real.acting, map, "action values");
        }
    }

    // Plays the flop and deals `turn`; then, when `river` is given, the turn
    // line that ends in a call and the river.
    static void deal(Card turn, Card river) {
        ASSERT_TRUE(game_->return_to_root().ok());
        play(*game_, 0);  // OOP checks
        play(*game_, 0);  // IP checks
        play(*game_, turn);
        if (river == kNotDealt) return;
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, index_of_kind(*game_, ActionKind::Bet));
        play(*game_, index_of(*game_, Action::call()));
        play(*game_, river);
    }

    static bool on_flop(Card c) {
        const auto& flop = game_->card_config.flop;
        return std::find(flop.begin(), flop.end(), c) != flop.end();
    }

    static PostFlopGame* game_;
    static PerPlayer<std::array<int, kNumCardPairs>> position_;
};

PostFlopGame* SuitSymmetry::game_ = nullptr;
PerPlayer<std::array<int, kNumCardPairs>> SuitSymmetry::position_;

TEST_F(SuitSymmetry, TurnReportsMatchTheRepresentativeTurn) {
    const auto maps = symmetries();
    int compared = 0;
    for (int t = 0; t < kNumCards; ++t) {
        const Card turn = static_cast<Card>(t);
        if (on_flop(turn)) continue;
        // The smallest image of the turn is the card the tree deals.
        const SuitMap* best = &maps[0];
        for (const SuitMap& map : maps) {
            if (map_card(map, turn) < map_card(*best, turn)) best = &map;
        }
        const Card representative = map_card(*best, turn);
        if (representative == turn) continue;
        SCOPED_TRACE("turn " + card_to_string(turn));

        deal(turn, kNotDealt);
        Report real_root = report(*game_);
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, index_of_kind(*game_, ActionKind::Bet));
        Report real_facing_bet = report(*game_);

        deal(representative, kNotDealt);
        Report mapped_root = report(*game_);
        play(*game_, index_of(*game_, Action::check()));
        play(*game_, index_of_kind(*game_, ActionKind::Bet));
        Report mapped_facing_bet = report(*game_);

        expect_mapped(real_root, mapped_root, *best);
        expect_mapped(real_facing_bet, mapped_facing_bet, *best);
        ++compared;
    }
    EXPECT_EQ(compared, 26) << "every diamond and spade turn";
}

TEST_F(SuitSymmetry, RiverReportsMatchTheRepresentativeDeal) {
    const auto maps = symmetries();
    int compared = 0, both_exchanged = 0;
    for (int t = 0; t < kNumCards; ++t) {
        const Card turn = static_cast<Card>(t);
        if (on_flop(turn)) continue;
        for (int r = 0; r < kNumCards; ++r) {
            const Card river = static_cast<Card>(r);
            if (on_flop(river) || river == turn) continue;
            const SuitMap* best = &maps[0];
            for (const SuitMap& map : maps) {
                auto image = std::pair(map_card(map, turn), map_card(map, river));
                if (image < std::pair(map_card(*best, turn), map_card(*best, river))) best = &map;
            }
            const Card rep_turn = map_card(*best, turn), rep_river = map_card(*best, river);
            if (rep_turn == turn && rep_river == river) continue;
            SCOPED_TRACE("turn " + card_to_string(turn) + ", river " + card_to_string(river));

            // The river chance node, the river root (OOP) and IP after a check.
            deal(turn, kNotDealt);
            play(*game_, index_of(*game_, Action::check()));
            play(*game_, index_of_kind(*game_, ActionKind::Bet));
            play(*game_, index_of(*game_, Action::call()));
            Report real_chance = report(*game_);
            play(*game_, river);
            Report real_root = report(*game_);
            play(*game_, index_of(*game_, Action::check()));
            Report real_ip = report(*game_);

            deal(rep_turn, kNotDealt);
            play(*game_, index_of(*game_, Action::check()));
            play(*game_, index_of_kind(*game_, ActionKind::Bet));
            play(*game_, index_of(*game_, Action::call()));
            Report mapped_chance = report(*game_);
            play(*game_, rep_river);
            Report mapped_root = report(*game_);
            play(*game_, index_of(*game_, Action::check()));
            Report mapped_ip = report(*game_);

            expect_mapped(real_chance, mapped_chance, *best);
            expect_mapped(real_root, mapped_root, *best);
            expect_mapped(real_ip, mapped_ip, *best);
            if (HasFatalFailure()) return;
            ++compared;
            both_exchanged += rep_turn != turn && rep_river != river;
        }
    }
    EXPECT_GT(both_exchanged, 0);
    EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace quillet
