/*
 * Tests the solver from its rules up: regret matching and averaging on small tables, the
 * chance-node pieces of the walk, a river game with a known equilibrium, bit-identical results
 * across thread counts and against pinned hashes, convergence of a turn game and exploitability of
 * games that are not constant-sum. Iterations and exploitability run inside WorkerPool::run
 * through the two helpers, with iteration numbers passed in order from 0. Strategy and regret
 * tables are action-major: the entry for action a and hand h is at a * hands + h. A game must be
 * set up and have its storage allocated before solve_iteration or exploitability accepts it.
 */
#include "quillet/src/solve/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "quillet/src/game/average_strategy.hpp"
#include "quillet/src/game/bunching_setup.hpp"
#include "quillet/src/solve/counterfactual_values.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/strategy.hpp"
#include "quillet/src/solve/walk.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/bunching_oracle.hpp"
#include "quillet/tests/game_fixture.hpp"
#include "quillet/tests/pool_fixture.hpp"

namespace quillet {
namespace {

using testing::set_up_game;
using testing::Spot;

using testing::make_pool;

// Runs iterations from through to - 1 in order within one pool.run; a later call continues with
// the next number.
void run_iterations(WorkerPool& pool, PostFlopGame& game, std::uint32_t from, std::uint32_t to) {
    pool.run([&] {
        for (std::uint32_t t = from; t < to; ++t) ASSERT_TRUE(solve_iteration(game, t).ok());
    });
}

float exploitability_in(WorkerPool& pool, PostFlopGame& game) {
    auto e = pool.run([&] { return exploitability(game); });
    EXPECT_TRUE(e.ok());
    // A failed measurement gives NaN, which fails every comparison made against it.
    return e.ok() ? *e : NAN;
}

// ---------------------------------------------------------------------------
// Strategy rules

TEST(StrategyRules, RegretMatchingNormalisesPositiveRegretsPerHand) {
    // Rows are actions; the second and third hands have no positive regret.
    std::vector<float> regrets = {2, -1, 0, 6, -3, 0};
    std::vector<float> strategy(6);
    // Two actions make two rows of three hands: hand 0 has regrets 2 and 6, giving 2/8 and 6/8;
    // hands 1 and 2 have none positive and get 1/2 each.
    match_regrets(strategy, regrets, 2);
    EXPECT_EQ(strategy, (std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f}));

    std::vector<float> with_nan = {NAN, 1, -0.0f, 3, NAN, 0};
    // Hand 0 has NaN and 3, so it plays the second action always; hand 1 has 1 and NaN and plays
    // the first.
    match_regrets(strategy, with_nan, 2);
    EXPECT_EQ(strategy, (std::vector<float>{0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f}))
        << "NaN counts as 0; a hand of -0 and 0 is uniform";
}

TEST(StrategyRules, CompressedRulesIgnoreTheCommonScale) {
    // Compressed regrets are int16 multiples of a node scale over 32767; the result must match the
    // float rule for any scale, since normalising each hand cancels it.
    std::vector<std::int16_t> q = {300, -20, 0, 32767, 100, -5, 0, 0, 7};
    std::vector<float> decoded(q.size());
    std::vector<float> expected(q.size()), got(q.size());
    for (float scale : {0.001f, 1.0f, 4321.5f}) {
        for (std::size_t i = 0; i < q.size(); ++i) decoded[i] = q[i] * scale / 32767;
        match_regrets(expected, decoded, 3);
        // Close rather than equal, because the decoded floats carry rounding.
        match_regrets_compressed(got, q, 3);
        for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    }
    std::vector<std::uint16_t> accumulated = {0, 10, 65535, 0, 30, 1};
    std::vector<float> average(6);
    // Each hand is normalised by its own sum: hand 1 has 10 and 30, giving 0.25 and 0.75; hand 2
    // has 65535 and 1, a sum of 65536; hand 0 has none and is uniform.
    average_strategy_compressed(average, accumulated, 2);
    EXPECT_EQ(average,
              (std::vector<float>{0.5f, 0.25f, 65535.0f / 65536, 0.5f, 0.75f, 1.0f / 65536}));
}

TEST(StrategyRules, AverageOfAnAllZeroTableIsUniform) {
    std::vector<float> accumulated(12, 0.0f), strategy(12);
    // Twelve entries over 4 actions make three hands, each at 1/4.
    average_strategy(strategy, accumulated, 4);
    for (float s : strategy) EXPECT_EQ(s, 0.25f);
}

// ---------------------------------------------------------------------------
// Walk pieces

TEST(Walk, ChanceNodesScaleReachByTheCardsLeftInTheDeck) {
    struct Case {
        Card turn;
        std::uint64_t dead;
        float factor;
        const char* why;
    };
    // The divisor is 45 cards when the turn is dealt and 44 for the river, less
    // bunching_dead_cards: with 4 for two folded players, 41 and 40.
    const Case cases[] = {
        {kNotDealt, 0, 1.0f / 45, "deals the turn"},
        {20, 0, 1.0f / 44, "deals the river"},
        {kNotDealt, 4, 1.0f / 41, "turn, two folded players"},
        {20, 4, 1.0f / 40, "river, two folded players"},
    };
    for (const Case& c : cases) {
        PostFlopGame game;
        game.bunching_dead_cards = c.dead;
        GameTreeNode node;
        node.turn = c.turn;
        EXPECT_EQ(chance_reach_factor(game, node), c.factor) << c.why;
    }
}

TEST(Walk, IsomorphicRiverCardAddsItsRepresentativeRowSwapped) {
    PostFlopGame game;
    Card turn = 20;      // suit 0
    Card iso_card = 34;  // suit 2, taken from the child at index 1
    // The turn's reference list names child 1, whose row is read again for the isomorphic river
    // card.
    game.river_iso_refs[turn] = {1};
    game.river_iso_cards[0] = {iso_card};
    game.river_suit_swaps[0][2][1] = {{0, 2}};
    GameTreeNode node;
    node.player = kPlayerChanceFlag;
    node.turn = turn;
    node.num_actions = 2;
    // Two children of three hands each, rows in child order.
    std::vector<float> rows = {1, 2, 3, 10, 20, 30};
    const std::vector<float> before = rows;
    std::vector<float> result(3);
    sum_chance_rows(game, node, 1, rows, result);
    // Row 0 plus row 1 plus row 1 with hand entries 0 and 2 exchanged by the swap, that is {30,
    // 20, 10} added for the isomorphic card.
    EXPECT_EQ(result, (std::vector<float>{1 + 10 + 30, 2 + 20 + 20, 3 + 30 + 10}));
    // The swap is applied while reading; the input rows must come back unchanged.
    EXPECT_EQ(rows, before);
}

// ---------------------------------------------------------------------------
// A river game with a known equilibrium: OOP holds three nut combinations (a
// set of nines) and four of air (87s), IP twelve bluff-catchers (KQ) that beat
// the air. OOP may check or bet the pot; IP calls or folds, and checks behind.
// At equilibrium OOP bets every nut hand and bluffs so that bluffs are half
// the value combinations (1.5 of 4 air combinations: 0.375), and IP calls half
// the time, which leaves OOP's air indifferent.

std::unique_ptr<PostFlopGame> polarised_river_game(bool icm = false, double rake_rate = 0.0) {
    // River only, pot 100, stacks of 1000 and a rake capped at 10; OOP's one size is a pot bet and
    // IP gets none, so IP can only call, fold or check behind.
    ActionTreeConfig config;
    config.initial_state = Street::River;
    config.starting_pot = 100;
    config.effective_stack = 1000;
    config.rake_rate = rake_rate;
    config.rake_cap = 10.0;
    auto oop = parse_bet_raise_sizes("100%", "");
    auto ip = parse_bet_raise_sizes("", "");
    EXPECT_TRUE(oop.ok() && ip.ok());
    config.river_bet_sizes = {*oop, *ip};
    // ICM adds payouts of 70 and 30, a third stack of 400 and 150 for each player.
    if (icm) {
        config.using_icm = true;
        config.icm_payouts = {70, 30};
        config.icm_stacks = {400};
        config.oop_icm_stack = 150;
        config.ip_icm_stack = 150;
    }
    auto tree = ActionTree::create(config);
    EXPECT_TRUE(tree.ok());
    // 9d on the board leaves three 99 combos plus four 87s, and Ks leaves twelve KQ: the sizes
    // checked below.
    CardConfig cards = testing::card_config_of(Spot{"Ks9d6c4h2s", "99,87s", "KQ"});
    auto game = std::make_unique<PostFlopGame>();
    EXPECT_TRUE(game->set_up(cards, *tree).ok());
    return game;
}

// Each frequency is averaged over combos with equal weight.
struct PolarisedFrequencies {
    double value_bet;  // OOP's nut hands
    double bluff;      // OOP's air
    double call;       // IP facing the bet
};

PolarisedFrequencies frequencies_of(const PostFlopGame& game) {
    const GameTreeNode& root = game.nodes[0];
    EXPECT_EQ(root.num_actions, 2);  // check, bet
    std::size_t h0 = game.private_hands[0].size();
    std::vector<float> oop(2 * h0);
    // Row 0 is check and row 1 bet, so oop[h0 + h] is hand h's bet frequency.
    average_strategy_of(oop, game, root);
    double value = 0, value_n = 0, bluff = 0, bluff_n = 0;
    for (std::size_t h = 0; h < h0; ++h) {
        // A nine has rank index 7, and only 99 holds one.
        bool nuts = rank_of(game.private_hands[0][h].first) == 7;  // a nine
        (nuts ? value : bluff) += oop[h0 + h];
        (nuts ? value_n : bluff_n) += 1;
    }
    // Child 1 of the root is the node after OOP's bet, where row 1 is call.
    const GameTreeNode& facing_bet = root.child(1);
    EXPECT_EQ(facing_bet.num_actions, 2);  // fold, call
    std::size_t h1 = game.private_hands[1].size();
    std::vector<float> ip(2 * h1);
    average_strategy_of(ip, game, facing_bet);
    double call = 0;
    for (std::size_t h = 0; h < h1; ++h) call += ip[h1 + h];
    return {value / value_n, bluff / bluff_n, call / double(h1)};
}

// Both storage modes run 2000 iterations on two threads; frequencies must lie within 0.02 of the
// analytic ones and exploitability below 0.1, a tenth of a percent of the pot.
TEST(Solve, PolarisedRiverGameReachesItsAnalyticEquilibrium) {
    auto pool = make_pool(2);
    for (bool compressed : {false, true}) {
        auto game = polarised_river_game();
        ASSERT_EQ(game->private_hands[0].size(), 7u);
        ASSERT_EQ(game->private_hands[1].size(), 12u);
        ASSERT_TRUE(game->allocate_memory(compressed).ok());
        run_iterations(*pool, *game, 0, 2000);
        PolarisedFrequencies f = frequencies_of(*game);
        double tolerance = 0.02;
        EXPECT_NEAR(f.value_bet, 1.0, tolerance) << "compressed " << compressed;
        EXPECT_NEAR(f.bluff, 0.375, tolerance) << "compressed " << compressed;
        EXPECT_NEAR(f.call, 0.5, tolerance) << "compressed " << compressed;
        EXPECT_LT(exploitability_in(*pool, *game), 0.001f * 100) << "compressed " << compressed;
    }
}

// A node with one action has nothing to choose, so after 20 iterations both its tables must still
// hold only zeros.
TEST(Solve, SingleActionNodesKeepTheirTablesUntouched) {
    auto pool = make_pool(2);
    auto game = polarised_river_game();
    ASSERT_TRUE(game->allocate_memory(false).ok());
    run_iterations(*pool, *game, 0, 20);
    const GameTreeNode& check_behind = game->nodes[0].child(0);  // IP may only check
    ASSERT_EQ(check_behind.num_actions, 1);
    const float* s1 = reinterpret_cast<const float*>(game->storage1_ptr(check_behind));
    const float* s2 = reinterpret_cast<const float*>(game->storage2_ptr(check_behind));
    for (std::size_t i = 0; i < check_behind.num_storage; ++i) {
        EXPECT_EQ(s1[i], 0.0f);
        EXPECT_EQ(s2[i], 0.0f);
    }
}

// Iteration 4 is a power of four, where gamma is 0, so after it the root's accumulated strategy
// must equal the current strategy read before it; one thread keeps the run plain.
TEST(Solve, AtAPowerOfFourTheAccumulatedStrategyRestartsFromTheCurrentOne) {
    auto pool = make_pool(1);
    auto game = polarised_river_game();
    ASSERT_TRUE(game->allocate_memory(false).ok());
    run_iterations(*pool, *game, 0, 4);
    // OOP walks first, so at the root iteration 4 starts from these regrets.
    const GameTreeNode& root = game->nodes[0];
    std::vector<float> current(root.num_storage);
    current_strategy_of(current, *game, root);
    run_iterations(*pool, *game, 4, 5);
    const float* accumulated = reinterpret_cast<const float*>(game->storage1_ptr(root));
    for (std::size_t i = 0; i < current.size(); ++i) EXPECT_EQ(accumulated[i], current[i]) << i;
}

// A default game and a set-up game without storage are both not ready; a solved game refuses more
// iterations but still answers exploitability.
TEST(Solve, StateErrors) {
    auto pool = make_pool(1);
    PostFlopGame fresh;
    EXPECT_EQ(solve_iteration(fresh, 0).error(), "the game is not ready");
    EXPECT_EQ(exploitability(fresh).error(), "the game is not ready");

    auto game = polarised_river_game();
    EXPECT_EQ(solve_iteration(*game, 0).error(), "the game is not ready") << "no storage yet";
    EXPECT_EQ(exploitability(*game).error(), "the game is not ready");
    ASSERT_TRUE(game->allocate_memory(false).ok());
    run_iterations(*pool, *game, 0, 3);
    // Setting the state directly is enough to mark the game solved.
    game->state = GameState::Solved;
    EXPECT_EQ(solve_iteration(*game, 3).error(), "the game is already solved");
    EXPECT_TRUE(pool->run([&] { return exploitability(*game); }).ok()) << "solved games answer";
}

// ---------------------------------------------------------------------------
// Larger games

TEST(Solve, StoragesAreBitIdenticalForEveryThreadCount) {
    // Odd and even counts split the loops differently, and from the second
    // iteration on each loop follows its record of the last one. A flop game
    // runs its turn walks as the pool's loops, a turn game on a crew.
    const std::vector<std::size_t> thread_counts = {1, 2, 3, 8};
    // A flop board and a turn board in both storage modes, each run for 6 iterations at 1, 2, 3
    // and 8 threads and compared with the single-thread run.
    for (const char* board : {"Qh7h2h", "Qh7h2h5c"})
        for (bool compressed : {false, true}) {
            Spot spot{board, "AA,KK,AK,T9s", "QQ,JJ,AQs,87s"};
            spot.stack = 200;
            std::vector<std::unique_ptr<PostFlopGame>> games;
            std::vector<float> exploits;
            for (std::size_t threads : thread_counts) {
                auto pool = make_pool(threads);
                auto game = set_up_game(spot);
                ASSERT_TRUE(game->allocate_memory(compressed).ok());
                run_iterations(*pool, *game, 0, 6);
                exploits.push_back(exploitability_in(*pool, *game));
                games.push_back(std::move(game));
            }
            const PostFlopGame& a = *games[0];
            for (std::size_t g = 1; g < games.size(); ++g) {
                SCOPED_TRACE(::testing::Message() << board << ", " << thread_counts[g]
                                                  << " threads, compressed " << compressed);
                const PostFlopGame& b = *games[g];
                ASSERT_EQ(a.storage1.size(), b.storage1.size());
                // Whole tables byte for byte, then each node's scales and the exploitability by
                // their bits.
                EXPECT_EQ(std::memcmp(a.storage1.data(), b.storage1.data(), a.storage1.size()), 0);
                EXPECT_EQ(std::memcmp(a.storage2.data(), b.storage2.data(), a.storage2.size()), 0);
                for (std::size_t i = 0; i < a.nodes.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.nodes[i].scale1),
                              std::bit_cast<std::uint32_t>(b.nodes[i].scale1));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.nodes[i].scale2),
                              std::bit_cast<std::uint32_t>(b.nodes[i].scale2));
                }
                EXPECT_EQ(std::bit_cast<std::uint32_t>(exploits[0]),
                          std::bit_cast<std::uint32_t>(exploits[g]));
            }
        }
}

// FNV-1a over the game's tables and the scales of its nodes.
std::uint64_t tables_hash(const PostFlopGame& game) {
    // FNV-1a offset basis; each byte is xored in and the hash multiplied by the FNV prime.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    };
    add(game.storage1.data(), game.storage1.size());
    add(game.storage2.data(), game.storage2.size());
    // Scales are hashed node by node after both storages, so node order counts.
    for (const GameTreeNode& node : game.nodes) {
        add(&node.scale1, sizeof node.scale1);
        add(&node.scale2, sizeof node.scale2);
    }
    return h;
}

TEST(Solve, TablesAndExploitabilityKeepTheirBitsFromOneVersionOfTheWalksToTheNext) {
    // Pinned: a rewrite of the walks (the order of their passes, how
    // terminals are batched, either vector build) must leave every bit of a
    // solve and of its exploitability as it was. The raked spot runs its
    // showdowns through the raked evaluation, the bunching one through the
    // bunching effect's; the river game is too large to walk at once.
    struct Case {
        const char* board;
        double rake_rate;
        bool compressed;
        bool bunching;
        std::uint64_t tables;
        std::uint32_t exploitability;
    };
    // Each case fixes board, rake, storage mode and bunching, and pins the hash of the tables
    // after 5 iterations and the exploitability's float bits.
    const Case cases[] = {
        {"Qh7h2h", 0.0, false, false, 0x1c8684131510bc79, 0x42916eb2},
        {"Qh7h2h", 0.0, true, false, 0x6473f5f190a618c7, 0x42915882},
        {"Qh7h2h5c", 0.05, true, false, 0xfad55cf895cd6d09, 0x428134dc},
        {"Qh7h2h5c", 0.0, false, true, 0x8ba5684e98c3187e, 0x42859638},
        {"Qh7h2h5c9d", 0.0, true, false, 0xf4b1144f3a2ad1ea, 0x4296a9d2},
    };
    auto pool = make_pool(4);
    for (const Case& c : cases) {
        Spot spot{c.board};
        // Ten characters are five cards: the river case.
        if (spot.board.size() == 10) {
            // Every hand and five bet sizes: a river tree too large to walk at once.
            spot.oop = spot.ip = "22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32";
            spot.bet = "25%,50%,75%,100%,150%";
            spot.raise = "50%,100%";
        }
        ActionTreeConfig config = testing::tree_config_of(spot);
        config.rake_rate = c.rake_rate;
        // The cap is 3 in every case; only the rate varies, and it is 0 in all but one.
        config.rake_cap = 3.0;
        auto tree = ActionTree::create(config);
        ASSERT_TRUE(tree.ok());
        PostFlopGame game;
        ASSERT_TRUE(game.set_up(testing::card_config_of(spot), *tree).ok());
        if (c.bunching) {
            auto folded = Range::from_text("22+,A2s+,KTo+");
            ASSERT_TRUE(folded.ok());
            std::array<Card, 3> flop = game.card_config.flop;
            // The flop is sorted before BunchingData gets it.
            std::sort(flop.begin(), flop.end());
            BunchingData data({*folded}, flop);
            // The test oracle computes the bunching data fully before apply_bunching reads it.
            oracle::run_to_completion(data);
            ASSERT_TRUE(apply_bunching(game, data).ok());
        }
        // Storage is allocated only after bunching has been applied.
        ASSERT_TRUE(game.allocate_memory(c.compressed).ok());
        run_iterations(*pool, game, 0, 5);
        EXPECT_EQ(tables_hash(game), c.tables) << c.board << ", compressed " << c.compressed;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(exploitability_in(*pool, game)), c.exploitability)
            << c.board << ", compressed " << c.compressed;
    }
}

TEST(Solve, TurnGameExploitabilityFallsBelowHalfAPercentOfThePot) {
    auto pool = make_pool(4);
    Spot spot{"Qh7h2h5c"};  // pot 100
    for (bool compressed : {false, true}) {
        auto game = set_up_game(spot);
        ASSERT_TRUE(game->allocate_memory(compressed).ok());
        float exploit = exploitability_in(*pool, *game);
        std::uint32_t t = 0;
        const std::uint32_t limit = 400;
        // Exploitability is measured before the first batch and after each batch of 10; the loop
        // stops below 0.5, half a percent of the pot of 100, or after 400 iterations.
        while (exploit >= 0.005f * spot.pot && t < limit) {
            run_iterations(*pool, *game, t, t + 10);
            t += 10;
            exploit = exploitability_in(*pool, *game);
        }
        EXPECT_LT(exploit, 0.005f * spot.pot) << "compressed " << compressed << ", " << t;
    }
}

// ---------------------------------------------------------------------------
// Current values and exploitability of non-constant-sum games

TEST(CounterfactualValues, WithoutStoringTheStorageIsUntouched) {
    auto pool = make_pool(2);
    auto game = set_up_game(Spot{"Qh7h2h5c"});
    ASSERT_TRUE(game->allocate_memory(false).ok());
    run_iterations(*pool, *game, 0, 10);
    std::vector<std::byte> before(game->storage2.data(),
                                  game->storage2.data() + game->storage2.size());
    std::vector<float> read(game->private_hands[1].size());
    std::vector<float> stored(read.size());
    pool->run([&] {
        // IP's values at the root against OOP's initial weights; false asks for values without
        // writing them.
        counterfactual_values_recursive(read, *game, game->nodes[0], 1, game->initial_weights[0],
                                        false);
    });
    // The read-only pass must leave storage2 byte for byte as it was.
    EXPECT_EQ(std::memcmp(before.data(), game->storage2.data(), before.size()), 0);
    pool->run([&] {
        // The same pass with true must give the same values and also write them into the root's
        // storage3.
        counterfactual_values_recursive(stored, *game, game->nodes[0], 1, game->initial_weights[0],
                                        true);
    });
    EXPECT_EQ(read, stored);
    const float* root_values = reinterpret_cast<const float*>(game->storage3_ptr(game->nodes[0]));
    EXPECT_EQ(std::vector<float>(root_values, root_values + stored.size()), stored)
        << "IP's values at the root";
}

TEST(Exploitability, IcmGamesMeasureEachBestResponseAgainstItsCurrentValue) {
    // ICM payoffs are not constant-sum: both players lose equity to the third
    // stack when they gamble, so the mean best response stays well away from 0
    // while the exploitability goes to 0.
    auto pool = make_pool(2);
    auto game = polarised_river_game(true);
    ASSERT_TRUE(game->allocate_memory(false).ok());
    // 1000 iterations; stdout is captured around the measurement only.
    run_iterations(*pool, *game, 0, 1000);
    ::testing::internal::CaptureStdout();
    float exploit = exploitability_in(*pool, *game);
    std::string printed = ::testing::internal::GetCapturedStdout();
    auto best = best_response_values(*game);
    ASSERT_TRUE(best.ok());
    float mean = ((*best)[0] + (*best)[1]) * 0.5f;
    // Exploitability must be under 1% of the size of the mean best response, which ICM keeps well
    // away from 0, and not below -1e-4.
    EXPECT_LT(std::abs(exploit), 0.01f * std::abs(mean)) << exploit << " against " << mean;
    EXPECT_GE(exploit, -1e-4f);
    EXPECT_EQ(printed, "") << "the engine prints nothing; the application reports ICM lines";
}

TEST(Exploitability, RakedGamesMeasureEachBestResponseAgainstItsCurrentValue) {
    // The rake leaves the pot, so the two best responses sum to less than 0
    // and their plain mean stays near minus half the expected rake.
    auto pool = make_pool(2);
    auto game = polarised_river_game(false, 0.05);
    ASSERT_TRUE(game->allocate_memory(false).ok());
    run_iterations(*pool, *game, 0, 2000);
    float exploit = exploitability_in(*pool, *game);
    auto best = best_response_values(*game);
    ASSERT_TRUE(best.ok());
    float mean = ((*best)[0] + (*best)[1]) * 0.5f;
    // A mean below -1 shows the rake taken from the pot.
    EXPECT_LT(mean, -1.0f);
    EXPECT_LT(std::abs(exploit), 0.001f * 100) << exploit;

    // A cap of 0 means no rake: the plain mean.
    game->tree_config.rake_cap = 0.0;
    auto unraked = best_response_values(*game);
    ASSERT_TRUE(unraked.ok());
    // Exact equality on the same solved tables, with only the cap changed.
    EXPECT_EQ(exploitability_in(*pool, *game), ((*unraked)[0] + (*unraked)[1]) * 0.5f);
}

}  // namespace
}  // namespace quillet
