/*
 * Tests the ICM payoffs of a five-player tournament turn spot. Each test builds a fresh game with
 * tournament_turn_game. It checks that every terminal's split of chips keeps the chips in play,
 * and that terminal payoffs are read from the game's IcmValueTable, looked up by OOP's chip gain.
 * It also checks that any solver walk fills that table, that each table entry equals the value
 * computed without the table, bit for bit, and that every entry is read. Finally, solving and
 * exploitability must give byte-identical results for one and three threads.
 */
#include "quillet/src/game/icm_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/finalize.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/tests/game_fixture.hpp"
#include "quillet/tests/pool_fixture.hpp"

namespace quillet {
namespace {

using testing::Spot;

// A turn spot of a five-player tournament, with bets, raises and all-ins,
// so that its terminals move many amounts both ways. IP's chips behind are
// the effective stack: IP busts when it loses an all-in.
std::unique_ptr<PostFlopGame> tournament_turn_game(std::int32_t pot = 100) {
    // The four board cards make this a turn spot, and the ranges mix pairs and suited hands so
    // that showdowns go both ways.
    Spot spot{"Qh7h2h5c", "AA,KK,AK,T9s,76s", "QQ,JJ,AQs,87s"};
    spot.pot = pot;
    spot.bet = "50%,a";
    spot.raise = "100%";
    spot.stack = 200;
    ActionTreeConfig config = testing::tree_config_of(spot);
    config.using_icm = true;
    // Three paid places, and three stacks outside the hand: with OOP and IP that makes the five
    // players.
    config.icm_payouts = {50, 30, 20};
    config.icm_stacks = {400, 250, 900};
    config.oop_icm_stack = 300;
    config.ip_icm_stack = 200;
    auto tree = ActionTree::create(config);
    // EXPECT, not ASSERT, because gtest's ASSERT macros can only return from functions returning
    // void.
    EXPECT_TRUE(tree.ok()) << tree.error();
    auto game = std::make_unique<PostFlopGame>();
    EXPECT_TRUE(game->set_up(testing::card_config_of(spot), *tree).ok());
    EXPECT_TRUE(game->allocate_memory(false).ok());
    return game;
}

// Equal bit patterns is stricter than ==: 0.0 and -0.0 differ here, and a NaN equals itself.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Who may take a terminal: the player who did not fold, or either at a showdown.
std::vector<int> winners_of(const GameTreeNode& node) {
    // At a fold terminal the player opposite node.acting_player() takes the pot; a showdown may go
    // to either player.
    if (is_fold(node)) return {1 - node.acting_player()};
    return {kPlayerOop, kPlayerIp};
}

// Every terminal keeps the chips in play, odd pots included: after it the
// loser holds the chips it did not put in (none after a lost all-in) and the
// winner all the others.
TEST(IcmValues, EveryTerminalKeepsTheChipsInPlay) {
    // An even pot, an odd pot and a one-chip pot, so that any rounding when a pot is split shows
    // up in the chip counts.
    for (std::int32_t pot : {100, 101, 1}) {
        auto game = tournament_turn_game(pot);
        const ActionTreeConfig& config = game->tree_config;
        const std::array<std::int32_t, 2> behind = {config.oop_icm_stack, config.ip_icm_stack};
        // With the default pot: 300 + 200 + 100 = 600 chips between the two players.
        const std::int32_t in_play = behind[0] + behind[1] + pot;
        const std::array<std::int32_t, 2> start = game->icm_start_stacks;
        EXPECT_EQ(start[0] + start[1], in_play) << "pot " << pot;
        std::size_t busted = 0;
        for (const GameTreeNode& node : game->nodes) {
            if (!node.is_terminal()) continue;
            for (int winner : winners_of(node)) {
                const int loser = 1 - winner;
                const std::int32_t gain = icm_oop_gain(config, node, winner);
                // The gain is OOP's, and IP's change is its negation, so the second assertion
                // below really checks that the starting stacks sum to the chips in play.
                const std::array<std::int32_t, 2> after = {start[0] + gain, start[1] - gain};
                // Example: IP has 200 behind and loses an all-in of 200 each, so it ends with 0
                // chips, which counts as a bust.
                ASSERT_EQ(after[loser], behind[loser] - node.amount)
                    << "pot " << pot << ", " << node.amount << " chips each, won by " << winner;
                ASSERT_EQ(after[0] + after[1], in_play) << "pot " << pot;
                ASSERT_GE(after[loser], 0) << "pot " << pot;
                busted += after[loser] == 0 ? 1 : 0;
            }
        }
        // Some all-in line must bust the loser; otherwise the zero-stack case would go untested.
        EXPECT_GT(busted, 0u) << "pot " << pot << ": no terminal where a player loses every chip";
    }
}

// The payoffs read the game's values from its table, filled once: with the
// table's entries replaced by marks, every terminal pays the marks. A payoff
// that computes its values instead takes tens of milliseconds in a full field.
TEST(IcmValues, PayoffsReadTheTable) {
    // The odd pot also makes the lookups go through gains produced by an uneven split.
    auto game = tournament_turn_game(101);
    auto pool = testing::make_pool(2);
    // The table is filled inside the pool, where the game's walks run.
    pool->run([&] { fill_icm_values(*game); });
    IcmValueTable& table = game->icm_values;
    ASSERT_TRUE(table.filled);
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        // Each entry gets distinct values (1000 + i for OOP, -1000 - i for IP), so a payoff shows
        // exactly which entry it read, and a computed value cannot match by chance.
        table.values[i] = {1000.0 + double(i), -1000.0 - double(i)};
    }
    const auto paid = [&](const GameTreeNode& node, int player, int winner) {
        const std::array<double, 2>* mark = table.find(icm_oop_gain(game->tree_config, node, winner));
        EXPECT_NE(mark, nullptr);
        if (mark == nullptr) return 0.0;
        // The expected payoff is the entry's value minus the player's starting stack value,
        // divided by the game's total combo weight.
        return ((*mark)[player] - game->icm_stack_values[player]) / game->total_combo_weight;
    };
    for (const GameTreeNode& node : game->nodes) {
        if (!node.is_terminal()) continue;
        for (int player = 0; player < 2; ++player) {
            const TerminalStakes stakes = terminal_stakes(*game, node, player);
            if (is_fold(node)) {
                // A fold pays a single amount to the player that did not fold; a showdown has
                // separate win and lose amounts.
                EXPECT_EQ(stakes.amount, paid(node, player, 1 - node.acting_player()));
            } else {
                EXPECT_EQ(stakes.win, paid(node, player, player));
                EXPECT_EQ(stakes.lose, paid(node, player, 1 - player));
            }
        }
    }
}

// Every walk of a game fills its table.
TEST(IcmValues, EveryWalkFillsTheTable) {
    struct Case {
        const char* walk;
        std::function<Result<void>(PostFlopGame&)> run;
    };
    // The three walks that must each fill the table on their own.
    const Case cases[] = {
        {"solve iteration", [](PostFlopGame& game) { return solve_iteration(game, 0); }},
        {"exploitability",
         [](PostFlopGame& game) -> Result<void> {
             auto exploit = exploitability(game);
             if (!exploit) return fail(exploit.error());
             return {};
         }},
        {"finalisation", [](PostFlopGame& game) { return finalize(game); }},
    };
    auto pool = testing::make_pool(2);
    for (const Case& c : cases) {
        // Each case uses a fresh game, so no earlier walk has already filled the table.
        auto game = tournament_turn_game();
        ASSERT_TRUE(pool->run([&] { return c.run(*game); }).ok()) << c.walk;
        EXPECT_TRUE(game->icm_values.filled) << c.walk;
    }
}

TEST(IcmValues, TheFirstWalkFillsAnEntryForEveryTerminalOfTheGame) {
    auto game = tournament_turn_game();
    EXPECT_FALSE(game->icm_values.filled) << "set-up leaves the table to the first walk";
    auto pool = testing::make_pool(2);
    ASSERT_TRUE(pool->run([&] { return exploitability(*game); }).ok());
    ASSERT_TRUE(game->icm_values.filled);

    // Every terminal's payoffs, both players', read the table, and read there
    // what they would compute without it.
    const IcmValueTable table = game->icm_values;
    std::vector<bool> used(table.oop_gains.size(), false);
    std::size_t terminals = 0;
    for (const GameTreeNode& node : game->nodes) {
        if (!node.is_terminal()) continue;
        ++terminals;
        for (int winner : winners_of(node)) {
            const std::int32_t gain = icm_oop_gain(game->tree_config, node, winner);
            const std::array<double, 2>* found = table.find(gain);
            ASSERT_NE(found, nullptr) << "OOP gains " << gain;
            // Pointer arithmetic against values.data() gives the entry's index; this assumes find
            // returns a pointer into values.
            used[static_cast<std::size_t>(found - table.values.data())] = true;
        }
        for (int player = 0; player < 2; ++player) {
            game->icm_values = table;
            TerminalStakes from_table = terminal_stakes(*game, node, player);
            // An empty table forces terminal_stakes to compute the values itself; the two results
            // must match bit for bit.
            game->icm_values = IcmValueTable();
            TerminalStakes computed = terminal_stakes(*game, node, player);
            EXPECT_TRUE(same_bits(from_table.amount, computed.amount));
            EXPECT_TRUE(same_bits(from_table.win, computed.win));
            EXPECT_TRUE(same_bits(from_table.lose, computed.lose));
        }
    }
    // Put the filled table back so that the game is left as the walk made it.
    game->icm_values = table;
    // Over a hundred terminals, so that the entries cover many distinct gains.
    EXPECT_GT(terminals, 100u);
    // Every entry is read by some terminal, so the table holds no unused gains.
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "an entry no terminal reads";
}

TEST(IcmValues, AnIcmSolveIsTheSameForEveryThreadCount) {
    std::vector<std::unique_ptr<PostFlopGame>> games;
    std::vector<float> exploits;
    // One thread and three threads; any dependence on the order in which the threads finish would
    // change the bytes compared below.
    for (std::size_t threads : {1, 3}) {
        auto pool = testing::make_pool(threads);
        auto game = tournament_turn_game();
        pool->run([&] {
            // The iteration numbers 0 to 3 are the same for both thread counts.
            for (std::uint32_t t = 0; t < 4; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
        });
        auto exploit = pool->run([&] { return exploitability(*game); });
        ASSERT_TRUE(exploit.ok());
        exploits.push_back(*exploit);
        // Games are kept alive so their storage can be compared after the loop.
        games.push_back(std::move(game));
    }
    const PostFlopGame& a = *games[0];
    const PostFlopGame& b = *games[1];
    ASSERT_EQ(a.storage1.size(), b.storage1.size());
    // Both storage buffers must be equal byte for byte, not just close.
    EXPECT_EQ(std::memcmp(a.storage1.data(), b.storage1.data(), a.storage1.size()), 0);
    EXPECT_EQ(std::memcmp(a.storage2.data(), b.storage2.data(), a.storage2.size()), 0);
    // The exploitability floats must also have identical bits.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(exploits[0]), std::bit_cast<std::uint32_t>(exploits[1]));
}

}  // namespace
}  // namespace quillet
