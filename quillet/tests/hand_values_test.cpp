/*
 * Tests the per-hand equities and expected values of PostFlopGame against brute-force enumeration
 * and conservation laws. Equity is checked hand by hand against a full enumeration of runouts and
 * opponent hands on every street. It is also checked as a pot shared by both players, and as the
 * average of the next street's values. Expected values must add up to the pot at many nodes and
 * storage modes. At folds, the folder keeps nothing in chip games but keeps a nonzero amount under
 * ICM. Every query is preceded by refresh_weight_cache, because hand_equity and the value methods
 * read the cached normalised weights; play and apply_history move the game between nodes.
 */
#include "quillet/src/game/hand_values.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

#include "quillet/src/game/interpreter.hpp"
#include "quillet/src/hand.hpp"
#include "quillet/tests/interpreter_fixture.hpp"

namespace quillet {
namespace {

using namespace testing;

// Equity from the definition: every opponent hand and every runout that
// avoids all cards, compared by seven-card value; wins 1, ties 1/2.
std::vector<double> equity_by_enumeration(const PostFlopGame& game, int player) {
    // The board is the flop plus whichever of turn and river have been dealt, so it holds 3, 4 or
    // 5 cards.
    std::vector<Card> board(game.card_config.flop.begin(), game.card_config.flop.end());
    if (game.current_turn != kNotDealt) board.push_back(game.current_turn);
    if (game.current_river != kNotDealt) board.push_back(game.current_river);
    CardSet used = 0;
    for (Card c : board) used |= card_mask(c);
    // Every completion of the board to five cards.
    std::vector<std::vector<Card>> runouts;
    // On the river, the board is complete, so a single empty runout lets the loops below run once
    // per hand.
    if (board.size() == 5) runouts.push_back({});
    // The size test stops the outer loop at once when the board already has five cards.
    for (int a = 0; a < kNumCards && board.size() < 5; ++a) {
        if (used & card_mask(static_cast<Card>(a))) continue;
        // With the turn dealt, each free card is one river. On the flop, the pairs with a < b
        // count each two-card runout once: k free cards give k(k-1)/2 runouts.
        if (board.size() == 4) {
            runouts.push_back({static_cast<Card>(a)});
            continue;
        }
        for (int b = a + 1; b < kNumCards; ++b) {
            if (!(used & card_mask(static_cast<Card>(b)))) {
                runouts.push_back({static_cast<Card>(a), static_cast<Card>(b)});
            }
        }
    }
    // Board and runout always fill slots 0 to 4 exactly, so the hole cards go into the fixed slots
    // 5 and 6.
    auto value = [&](HoleCards h, const std::vector<Card>& runout) {
        std::array<Card, 7> cards{};
        std::size_t n = 0;
        for (Card c : board) cards[n++] = c;
        for (Card c : runout) cards[n++] = c;
        cards[5] = h.first;
        cards[6] = h.second;
        return hand_value(cards);
    };
    const auto& hands = game.private_hands[player];
    const auto& opp = game.private_hands[1 - player];
    std::vector<double> equity(hands.size(), 0.0);
    for (std::size_t h = 0; h < hands.size(); ++h) {
        double score = 0.0, total = 0.0;
        for (const auto& runout : runouts) {
            CardSet board_cards = used;
            for (Card c : runout) board_cards |= card_mask(c);
            // Runouts that use one of this hand's own cards are impossible for it and are skipped.
            if (board_cards & hand_mask(hands[h])) continue;
            const CardSet dead = board_cards | hand_mask(hands[h]);
            HandValue mine = value(hands[h], runout);
            for (std::size_t j = 0; j < opp.size(); ++j) {
                // Opponent hands that share a card with the board, the runout or this hand are
                // dropped, which is how card removal enters the equity.
                if (hand_mask(opp[j]) & dead) continue;
                double w = game.current_weights[1 - player][j];
                HandValue theirs = value(opp[j], runout);
                // Every runout counts equally, and each opponent hand counts by its current
                // weight. For example, one opponent hand of weight 0.5 that ties and another of
                // weight 1 that loses give 0.25 / 1.5.
                score += w * (mine > theirs ? 1.0 : mine == theirs ? 0.5 : 0.0);
                total += w;
            }
        }
        // A hand with no live opponent weight anywhere gets 0, matching what the engine reports
        // for hands that cannot be held.
        equity[h] = total > 0.0 ? score / total : 0.0;
    }
    return equity;
}

void expect_equity_matches_enumeration(PostFlopGame& game, const char* where) {
    ASSERT_TRUE(game.refresh_weight_cache().ok());
    for (int p = 0; p < 2; ++p) {
        auto equity = game.hand_equity(p);
        ASSERT_TRUE(equity.ok()) << equity.error();
        auto expected = equity_by_enumeration(game, p);
        ASSERT_EQ(equity->size(), expected.size());
        for (std::size_t h = 0; h < expected.size(); ++h) {
            // Hands blocked by the board or carrying zero weight must report exactly 0, not a near
            // value.
            if (game.normalised_weights[p][h] == 0.0f) {
                EXPECT_EQ((*equity)[h], 0.0f) << where << ": a hand that cannot be held";
            } else {
                EXPECT_NEAR((*equity)[h], expected[h], 1e-5)
                    << where << ", player " << p << ", hand " << h;
            }
        }
    }
}

TEST(HandEquity, MatchesEnumerationOnEveryStreet) {
    // Fractional weights, and ranges that share cards.
    auto game = set_up_game(
        Spot{.board = "Qh7h2c", .oop = "AA:0.5,KQ,76s,Q7s:0.3", .ip = "QQ,AK:0.7,JTs,72o"});
    // Caching weights needs no allocated storage, so equity can be checked before allocate.
    ASSERT_TRUE(game->refresh_weight_cache().ok()) << "equity needs no storage";
    expect_equity_matches_enumeration(*game, "flop, set up only");
    allocate(*game);
    // A few solver iterations give the strategies that the later bet and call narrow the ranges
    // with.
    for (std::uint32_t t = 0; t < 5; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    play(*game, index_of(*game, Action::call()));
    play(*game, card_of("Kd"));
    expect_equity_matches_enumeration(*game, "turn, weights narrowed by a bet and a call");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    play(*game, card_of("5h"));
    expect_equity_matches_enumeration(*game, "river");
}

// On a complete board, OOP holds a single hand against four IP hands, so the only possible
// equities are whole wins, split pots or losses.
TEST(HandEquity, ExtremesOnTheRiver) {
    struct Case {
        const char* board;
        HoleCards hand;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {"AhKhQhJh2c", hand_of("Th", "9s"), 1.0f, "a royal flush beats every hand"},
        {"AhKhQhJhTh", hand_of("9s", "8s"), 0.5f, "the board plays for everyone"},
        {"AhKhQhJh2c", hand_of("3c", "4d"), 0.0f, "ace high on this board loses to all"},
    };
    for (const Case& c : cases) {
        Spot spot{.board = c.board};
        CardConfig cards = card_config_of(spot);
        // Overwriting the ranges from the spot leaves OOP's range as the one hand, so the result
        // has size 1.
        cards.range[0] = range_of({c.hand});
        cards.range[1] = range_of(
            {hand_of("As", "Ks"), hand_of("9h", "8h"), hand_of("5c", "5d"), hand_of("9s", "3s")});
        auto game = game_of(cards, tree_config_of(spot));
        ASSERT_TRUE(game->refresh_weight_cache().ok());
        auto equity = game->hand_equity(0);
        ASSERT_TRUE(equity.ok());
        ASSERT_EQ(equity->size(), 1u);
        EXPECT_EQ((*equity)[0], c.expected) << c.why;
    }
}

TEST(HandEquity, StatesAndCache) {
    PostFlopGame fresh;
    // A default-constructed game is rejected with kGameNotInitialized. A game that is set up but
    // uncached fails on the missing weight cache.
    EXPECT_EQ(fresh.hand_equity(0).error(), kGameNotInitialized);
    auto game = set_up_game(Spot{.board = "Qh7h2h5c9d"});
    EXPECT_EQ(game->hand_equity(0).error(), "Normalized weights are not cached");
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    EXPECT_TRUE(game->hand_equity(1).ok());
    // Equity needs only the cache, but expected values also need a solved game, and allocation
    // alone does not count as solved.
    EXPECT_EQ(game->hand_expected_values(0).error(), "Game is not solved");
    allocate(*game);
    EXPECT_EQ(game->hand_expected_values(0).error(), "Game is not solved");
    EXPECT_EQ(game->action_expected_values(1).error(), "Game is not solved");
}

// Sum over hands of a by b, in f64.
double dot(const std::vector<float>& a, const std::vector<float>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += static_cast<double>(a[i]) * b[i];
    return s;
}

double sum(const std::vector<float>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// At every street, each player's weight-averaged equity is their share of the pot, and the two
// shares must add to 1.
TEST(HandEquity, BothPlayersShareThePot) {
    // Unsolved, so every line keeps both ranges weighted.
    auto game = set_up_game(Spot{.board = "Qh7h2c"});
    allocate(*game);
    auto check = [&](const char* where) {
        ASSERT_TRUE(game->refresh_weight_cache().ok());
        // Both normalised sums are the weight of all card-disjoint pairs, and
        // each pair's equities add to 1.
        double share = 0.0;
        for (int p = 0; p < 2; ++p) {
            share += dot(game->normalised_weights[p], *game->hand_equity(p)) /
                     sum(game->normalised_weights[p]);
        }
        EXPECT_NEAR(share, 1.0, 1e-5) << where;
    };
    check("flop");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    play(*game, index_of(*game, Action::call()));
    play(*game, card_of("Ts"));
    check("turn");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    play(*game, card_of("3d"));
    check("river");
}

// The turn equity of a hand should equal the mean of its river equities, each river weighted by
// how much opponent weight that river leaves the hand.
TEST(HandEquity, TurnEquityIsTheMeanOfRiverEquities) {
    auto game =
        set_up_game(Spot{.board = "Qh7h2c5s", .oop = "AA,KK,QJs,65s,A5", .ip = "QQ-TT,AQ,87s"});
    allocate(*game);
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    ASSERT_TRUE(game->current_node().is_chance());
    // This saved history is the chance node before the river; it is reapplied after each river to
    // try the next one.
    const std::vector<std::uint64_t> to_chance = game->action_history;
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    PerPlayer<std::vector<float>> turn_equity = {*game->hand_equity(0), *game->hand_equity(1)};

    // Each river weighted by the hand's normalised weight there: the
    // opponent's weight on the hands that river leaves possible.
    PerPlayer<std::vector<double>> weighted, weight;
    for (int p = 0; p < 2; ++p) {
        weighted[p].assign(turn_equity[p].size(), 0.0);
        weight[p].assign(turn_equity[p].size(), 0.0);
    }
    CardSet rivers = *game->dealable_cards();
    // A board of four cards leaves 48 rivers, none blocked by the ranges.
    EXPECT_EQ(std::popcount(rivers), 48) << "full ranges block no river";
    for (int r = 0; r < kNumCards; ++r) {
        if (!(rivers & card_mask(static_cast<Card>(r)))) continue;
        // At a chance node, the action passed to play is the card's index.
        play(*game, static_cast<std::uint64_t>(r));
        ASSERT_TRUE(game->refresh_weight_cache().ok());
        for (int p = 0; p < 2; ++p) {
            auto equity = *game->hand_equity(p);
            for (std::size_t h = 0; h < equity.size(); ++h) {
                // Multiplying by the normalised weight at that river makes rivers that block more
                // of the opponent's range count less.
                weighted[p][h] += double(game->normalised_weights[p][h]) * equity[h];
                weight[p][h] += game->normalised_weights[p][h];
            }
        }
        ASSERT_TRUE(game->apply_history(to_chance).ok());
    }
    for (int p = 0; p < 2; ++p) {
        for (std::size_t h = 0; h < weight[p].size(); ++h) {
            // Hands that no river lets be held have no average to compare.
            if (weight[p][h] == 0.0) continue;
            EXPECT_NEAR(turn_equity[p][h], weighted[p][h] / weight[p][h], 1e-5)
                << "player " << p << ", hand " << h;
        }
    }
}

// The chips in the middle: the starting pot and both players' bets.
double pot_at(const PostFlopGame& game) {
    // bet_totals are this street's bets on top of starting_pot, so their sum is the chips in the
    // middle at the current node.
    return game.tree_config.starting_pot + game.bet_totals[0] + game.bet_totals[1];
}

// Unraked, the two players' average values share out exactly the pot.
void expect_values_share_the_pot(PostFlopGame& game, double tolerance, const char* where) {
    ASSERT_TRUE(game.refresh_weight_cache().ok());
    double total = 0.0;
    for (int p = 0; p < 2; ++p) {
        auto ev = game.hand_expected_values(p);
        ASSERT_TRUE(ev.ok()) << ev.error();
        total += dot(game.normalised_weights[p], *ev) / sum(game.normalised_weights[p]);
    }
    EXPECT_NEAR(total, pot_at(game), tolerance) << where;
}

class ExpectedValues : public ::testing::TestWithParam<bool> {};

TEST_P(ExpectedValues, ShareThePotEverywhere) {
    const bool compressed = GetParam();
    // Compressed tables keep about four and a half digits.
    const double tolerance = compressed ? 0.5 : 2e-3;
    auto game = set_up_game(Spot{.board = "Qh7h2c",
                                 .oop = "AA,KK,AK,76s",
                                 .ip = "QQ,JJ,AQs,KJs",
                                 .bet = "50%,a",
                                 .raise = "50%,a",
                                 .stack = 200});
    // The parameter picks full or compressed storage, so the same walk checks both.
    solve_and_finalize(*game, 10, compressed);
    ASSERT_TRUE(game->return_to_root().ok());
    expect_values_share_the_pot(*game, tolerance, "root");
    play(*game, index_of_kind(*game, ActionKind::Bet));
    expect_values_share_the_pot(*game, tolerance, "facing a flop bet");
    const std::vector<std::uint64_t> facing_bet = game->action_history;
    play(*game, index_of(*game, Action::call()));
    expect_values_share_the_pot(*game, tolerance, "turn chance node");
    play(*game, card_of("Ks"));
    expect_values_share_the_pot(*game, tolerance, "turn root, after a non-canonical turn");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    expect_values_share_the_pot(*game, tolerance, "river chance node");
    play(*game, card_of("4d"));
    play(*game, index_of(*game, Action::check()));
    expect_values_share_the_pot(*game, tolerance, "river, IP to act");
    play(*game, index_of(*game, Action::check()));
    expect_values_share_the_pot(*game, tolerance, "showdown");

    // A second line starts from the root: OOP checks, IP bets and OOP calls, which reaches the
    // turn chance node.
    ASSERT_TRUE(game->return_to_root().ok());
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    play(*game, index_of(*game, Action::call()));
    ASSERT_EQ(game->current_node().acting_player(), 0);
    expect_values_share_the_pot(*game, tolerance, "chance node after OOP's call");

    // Returning to the node facing the flop bet lets the raise and the all-in branch from the same
    // point.
    ASSERT_TRUE(game->apply_history(facing_bet).ok());
    play(*game, index_of_kind(*game, ActionKind::Raise));
    expect_values_share_the_pot(*game, tolerance, "facing a raise");
    ASSERT_TRUE(game->apply_history(facing_bet).ok());
    play(*game, index_of_kind(*game, ActionKind::AllIn));
    play(*game, index_of(*game, Action::call()));
    // After an all-in and a call, no more betting is possible, so the values come from the
    // remaining runouts alone.
    ASSERT_TRUE(game->is_closed(game->current_node()));
    expect_values_share_the_pot(*game, tolerance, "both all in");
}

INSTANTIATE_TEST_SUITE_P(Storage, ExpectedValues, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Full"; });

TEST(ExpectedValues, ShareThePotWhereOopHasASingleAction) {
    // Without flop bets OOP can only check at the root, and IP's values there
    // come from the walk's pass through OOP's single action.
    Spot spot{.board = "Qh7h2c", .oop = "AA,KK,AK,76s", .ip = "QQ,JJ,AQs,KJs"};
    ActionTreeConfig config = tree_config_of(spot);
    // An empty bet-size list leaves the root with a single action, which the assert below
    // confirms.
    config.flop_bet_sizes = {};
    auto game = game_of(card_config_of(spot), config);
    solve_and_finalize(*game, 6);
    ASSERT_EQ(game->current_node().num_actions, 1);
    expect_values_share_the_pot(*game, 2e-3, "root");
    // Index 0 is OOP's only action.
    play(*game, 0);
    expect_values_share_the_pot(*game, 2e-3, "IP after OOP's only action");
}

TEST(ExpectedValuesAtAFold, FolderKeepsNothingAndTheOtherTakesThePot) {
    auto game = set_up_game(Spot{.board = "Qh7h2c", .oop = "AA,KK,AK,76s", .ip = "QQ,JJ,AQs,KJs"});
    solve_and_finalize(*game, 4);
    play(*game, index_of(*game, Action::check()));
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    // OOP does not act at IP's node, so the result holds one value per hand rather than one per
    // action and hand.
    auto action_ev = *game->action_expected_values(0);
    EXPECT_EQ(action_ev.size(), game->private_hands[0].size()) << "OOP does not act here";
    play(*game, index_of(*game, Action::bet(50)));
    // OOP's own node: the fold row is all zeros.
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    // Rows are laid out by action first, so action a's value for hand h is at a * hands + h.
    const std::size_t fold = index_of(*game, Action::fold());
    const std::size_t hands = game->private_hands[0].size();
    auto rows = *game->action_expected_values(0);
    ASSERT_EQ(rows.size(), game->current_node().num_actions * hands);
    for (std::size_t h = 0; h < hands; ++h) EXPECT_EQ(rows[fold * hands + h], 0.0f);

    play(*game, fold);
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    const GameTreeNode& node = game->current_node();
    ASSERT_TRUE(node.is_terminal());
    // The amount the winner takes is computed from the terminal node's amount and the bet
    // difference. It must come to 150 here: the pot of 100 plus IP's own bet of 50.
    const float winner_takes = static_cast<float>(game->tree_config.starting_pot + 2 * node.amount +
                                                  (game->bet_totals[1] - game->bet_totals[0]));
    EXPECT_EQ(winner_takes, 150.0f) << "the pot of 100 and IP's own bet of 50";
    for (int p = 0; p < 2; ++p) {
        auto ev = *game->hand_expected_values(p);
        for (std::size_t h = 0; h < ev.size(); ++h) {
            if (game->normalised_weights[p][h] == 0.0f) {
                EXPECT_EQ(ev[h], 0.0f) << "a hand that cannot be held";
            } else if (p == 0) {
                // Hands that can be held score 0 for the folder and the whole winner_takes for the
                // other player, within float tolerance.
                EXPECT_NEAR(ev[h], 0.0f, 1e-4) << "the folder, hand " << h;
            } else {
                EXPECT_NEAR(ev[h], winner_takes, 1e-3) << "the winner, hand " << h;
            }
        }
    }
}

// Heads-up with one payout, tournament equity is linear in chips, so the
// values in chips are those of a chip game: at a fold the folder keeps
// nothing and the other takes the pot. An odd pot tells whether the chips
// each player owns are the shares the ICM stacks count (OOP the odd chip).
TEST(ExpectedValuesAtAFold, HeadsUpIcmWithAnOddPotIsTheChipGame) {
    Spot spot{
        .board = "QsJh2h8d7c", .oop = "AA,KK,QQ,AK,76s", .ip = "QQ-99,AQs,KJs,QTs", .pot = 101};
    ActionTreeConfig config = tree_config_of(spot);
    config.using_icm = true;
    config.icm_payouts = {1000};
    config.oop_icm_stack = spot.stack;
    config.ip_icm_stack = spot.stack;
    auto game = game_of(card_config_of(spot), config);
    solve_and_finalize(*game, 6);
    struct Line {
        bool oop_checks;  // else OOP bets and IP folds
        int folder;
    };
    // The first line is check, bet and OOP fold; the second is OOP's bet and IP's fold. Each line
    // starts again from the root.
    for (Line line : {Line{true, 0}, Line{false, 1}}) {
        ASSERT_TRUE(game->return_to_root().ok());
        if (line.oop_checks) play(*game, index_of(*game, Action::check()));
        play(*game, index_of_kind(*game, ActionKind::Bet));
        play(*game, index_of(*game, Action::fold()));
        ASSERT_TRUE(game->refresh_weight_cache().ok());
        const int winner = 1 - line.folder;
        const GameTreeNode& node = game->current_node();
        // The same winner-takes formula as the chip test, with the bet totals indexed by who won
        // and who folded.
        const float winner_takes = static_cast<float>(
            spot.pot + 2 * node.amount + game->bet_totals[winner] - game->bet_totals[line.folder]);
        for (int p = 0; p < 2; ++p) {
            const std::vector<float> ev = *game->hand_expected_values(p);
            for (std::size_t h = 0; h < ev.size(); ++h) {
                if (game->normalised_weights[p][h] == 0.0f) continue;
                EXPECT_NEAR(ev[h], p == winner ? winner_takes : 0.0f, 1e-3)
                    << (p == winner ? "the winner" : "the folder") << " (player " << p << "), hand "
                    << h;
            }
        }
    }
}

// On a bubble a chip lost hurts less than a chip won helps, so a fold is not
// worth 0 chips: its row holds what the folder keeps, which a second method
// gives, the folder's value at the fold itself.
TEST(ExpectedValuesAtAFold, InAnIcmSpotTheFoldRowIsTheFoldersValue) {
    Spot spot{.board = "QsJh2h8d7c", .oop = "AA,KK,QQ,AK,76s", .ip = "QQ-99,AQs,KJs,QTs", .pot = 100};
    spot.stack = 1000;
    ActionTreeConfig config = tree_config_of(spot);
    config.using_icm = true;
    // Three payouts for the two players plus the two in icm_stacks make a bubble, so chip values
    // are not linear in the stacks.
    config.icm_payouts = {50, 30, 20};
    config.icm_stacks = {2000, 300};
    config.oop_icm_stack = 1000;
    config.ip_icm_stack = 1500;
    auto game = game_of(card_config_of(spot), config);
    solve_and_finalize(*game, 20);
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    const std::size_t fold = index_of(*game, Action::fold());
    const std::size_t hands = game->private_hands[0].size();
    const std::vector<float> rows = *game->action_expected_values(0);
    // The weights before the fold are kept, because the fold row must be 0 for every hand that
    // could not be held at OOP's node.
    const std::vector<float> before = game->normalised_weights[0];

    play(*game, fold);
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    const std::vector<float> at_fold = *game->hand_expected_values(0);
    int compared = 0;
    for (std::size_t h = 0; h < hands; ++h) {
        if (game->normalised_weights[0][h] == 0.0f) continue;
        // The fold row at OOP's node must equal OOP's value after taking the fold, computed
        // separately at the terminal node.
        EXPECT_NEAR(rows[fold * hands + h], at_fold[h], 1e-3) << "hand " << h;
        // Under these payouts a fold keeps more than a chip of value, unlike the chip game, where
        // it is worth 0.
        EXPECT_GT(std::abs(at_fold[h]), 1.0f) << "a fold on the bubble is worth chips, hand " << h;
        ++compared;
    }
    EXPECT_GT(compared, 0) << "some hands fold";
    for (std::size_t h = 0; h < hands; ++h) {
        // Hands OOP could not hold before the fold must have a fold value of exactly 0.
        if (before[h] == 0.0f) EXPECT_EQ(rows[fold * hands + h], 0.0f) << "cannot be held, hand " << h;
    }
}

}  // namespace
}  // namespace quillet
