#include "quillet/src/game/icm_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/tests/game_fixture.hpp"
#include "quillet/tests/pool_fixture.hpp"

namespace quillet {
namespace {

using testing::Spot;

// A turn spot of a five-player tournament, with bets, raises and all-ins,
// so that its terminals move many amounts both ways.
std::unique_ptr<PostFlopGame> tournament_turn_game() {
    Spot spot{"Qh7h2h5c", "AA,KK,AK,T9s,76s", "QQ,JJ,AQs,87s"};
    spot.bet = "50%,a";
    spot.raise = "100%";
    spot.stack = 200;
    ActionTreeConfig config = testing::tree_config_of(spot);
    config.using_icm = true;
    config.icm_payouts = {50, 30, 20};
    config.icm_stacks = {400, 250, 900};
    config.oop_icm_stack = 300;
    config.ip_icm_stack = 200;
    auto tree = ActionTree::create(config);
    EXPECT_TRUE(tree.ok()) << tree.error();
    auto game = std::make_unique<PostFlopGame>();
    EXPECT_TRUE(game->set_up(testing::card_config_of(spot), *tree).ok());
    EXPECT_TRUE(game->allocate_memory(false).ok());
    return game;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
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
        const std::int32_t moved = chips_moved(game->tree_config, node);
        std::vector<std::int32_t> gains = {moved, -moved};
        if (is_fold(node)) gains = {node.acting_player() == kPlayerOop ? -moved : moved};
        for (std::int32_t gain : gains) {
            const std::array<double, 2>* found = table.find(gain);
            ASSERT_NE(found, nullptr) << "OOP gains " << gain;
            used[static_cast<std::size_t>(found - table.values.data())] = true;
        }
        for (int player = 0; player < 2; ++player) {
            game->icm_values = table;
            TerminalStakes from_table = terminal_stakes(*game, node, player);
            game->icm_values = IcmValueTable();
            TerminalStakes computed = terminal_stakes(*game, node, player);
            EXPECT_TRUE(same_bits(from_table.amount, computed.amount));
            EXPECT_TRUE(same_bits(from_table.win, computed.win));
            EXPECT_TRUE(same_bits(from_table.lose, computed.lose));
        }
    }
    game->icm_values = table;
    EXPECT_GT(terminals, 100u);
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "an entry no terminal reads";
}

TEST(IcmValues, AnIcmSolveIsTheSameForEveryThreadCount) {
    std::vector<std::unique_ptr<PostFlopGame>> games;
    std::vector<float> exploits;
    for (std::size_t threads : {1, 3}) {
        auto pool = testing::make_pool(threads);
        auto game = tournament_turn_game();
        pool->run([&] {
            for (std::uint32_t t = 0; t < 4; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
        });
        auto exploit = pool->run([&] { return exploitability(*game); });
        ASSERT_TRUE(exploit.ok());
        exploits.push_back(*exploit);
        games.push_back(std::move(game));
    }
    const PostFlopGame& a = *games[0];
    const PostFlopGame& b = *games[1];
    ASSERT_EQ(a.storage1.size(), b.storage1.size());
    EXPECT_EQ(std::memcmp(a.storage1.data(), b.storage1.data(), a.storage1.size()), 0);
    EXPECT_EQ(std::memcmp(a.storage2.data(), b.storage2.data(), a.storage2.size()), 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(exploits[0]), std::bit_cast<std::uint32_t>(exploits[1]));
}

}  // namespace
}  // namespace quillet
