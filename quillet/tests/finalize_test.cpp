/*
 * Tests the finalisation step that runs after solving: the order of the calls it needs, the game
 * state it leaves, and the values it writes into the node storages. Each game is set up from the
 * same small spot, given storage, run for a few solver iterations, and then finalised either
 * directly, through `solve_and_finalize`, or in a worker pool. The stored bytes are compared with
 * values walked without storing, or with a second game finalised sequentially. The tests also
 * check that the player's place in the tree and the average strategy pass through finalisation
 * unchanged.
 */
#include "quillet/src/solve/finalize.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/interpreter.hpp"
#include "quillet/src/solve/counterfactual_values.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/interpreter_fixture.hpp"

namespace quillet {
namespace {

using namespace testing;

// A flop spot with four hand classes per player, which keeps the tree small enough that several
// iterations and a full finalisation run quickly in every test.
Spot small_spot() {
    return Spot{.board = "Qh7h2c", .oop = "AA,KK,AK,76s", .ip = "QQ,JJ,AQs,KJs"};
}

// Copies the storage bytes into a vector, so a snapshot taken now can still be compared after
// later calls have written to the storage.
std::vector<std::byte> bytes_of(const ZeroedBytes& storage) {
    return {storage.data(), storage.data() + storage.size()};
}

// Finalisation is refused both before storage exists and after it has already run. Neither refusal
// may move the state or rewrite a byte of storage2, which is the storage a finalised game holds
// its values in.
TEST(Finalize, RefusalsChangeNothing) {
    auto game = set_up_game(small_spot());
    EXPECT_EQ(finalize(*game).error(), "the game is not ready") << "no storage yet";
    EXPECT_EQ(game->state, GameState::SetUp);
    solve_and_finalize(*game, 2);
    auto storage2 = bytes_of(game->storage2);
    EXPECT_EQ(finalize(*game).error(), "the game is already solved");
    EXPECT_EQ(game->state, GameState::Solved);
    EXPECT_EQ(bytes_of(game->storage2), storage2);
}

// The cursor is walked to a bet on a turn card chosen by the test, then finalised. Every history,
// weight vector and the swap state must come out equal. The value cache must match a fresh replay
// of the same actions.
TEST(Finalize, KeepsTheCursorAndRereadsItsValues) {
    auto game = set_up_game(small_spot());
    allocate(*game);
    // The solver needs iterations numbered from zero, and the game must be allocated first.
    for (std::uint32_t t = 0; t < 6; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    play(*game, index_of(*game, Action::call()));
    play(*game, card_of("Ks"));  // non-canonical: the exchanges must survive
    play(*game, index_of_kind(*game, ActionKind::Bet));
    const auto actions = game->action_history;
    const auto nodes = game->node_history;
    const auto weights = game->current_weights;
    const auto turn_swap = game->turn_swap;

    ASSERT_TRUE(finalize(*game).ok());
    EXPECT_EQ(game->action_history, actions);
    EXPECT_EQ(game->node_history, nodes);
    EXPECT_EQ(game->current_weights, weights) << "the average strategy is not touched";
    EXPECT_EQ(game->turn_swap, turn_swap);
    EXPECT_EQ(game->current_turn, card_of("Ks"));
    // The value of the last action, read again from the stored values: the
    // same as a fresh replay of the line.
    const auto cached = game->value_cache;
    ASSERT_TRUE(game->apply_history(actions).ok());
    EXPECT_EQ(game->value_cache, cached);
}

// Finalisation must store exactly what the recursive walk returns when its store flag is false.
// The flag being off must also leave all four storages byte for byte as they were.
TEST(Finalize, WalkWithoutStoringGivesWhatFinalisationStores) {
    auto game = set_up_game(small_spot());
    allocate(*game);
    for (std::uint32_t t = 0; t < 6; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    const auto before = std::array{bytes_of(game->storage1), bytes_of(game->storage2),
                                   bytes_of(game->storage3), bytes_of(game->chance_storage)};
    GameTreeNode& root = game->nodes[0];
    ASSERT_EQ(root.acting_player(), 0);
    // IP's values at the root, and OOP's after its first action (the root's
    // first row of action values).
    std::vector<float> ip(game->private_hands[1].size());
    // IP is walked at the root against OOP's initial weights; OOP is walked at the root's first
    // child against IP's.
    counterfactual_values_recursive(ip, *game, root, 1, game->initial_weights[0], false);
    std::vector<float> oop_first(game->private_hands[0].size());
    counterfactual_values_recursive(oop_first, *game, root.child(0), 0, game->initial_weights[1],
                                    false);
    const auto after = std::array{bytes_of(game->storage1), bytes_of(game->storage2),
                                  bytes_of(game->storage3), bytes_of(game->chance_storage)};
    EXPECT_EQ(after, before) << "storing off reads only";

    // After finalising, the root's storage3 slice holds IP's values and its storage2 slice holds
    // OOP's first action row. These are compared with exact float equality.
    ASSERT_TRUE(finalize(*game).ok());
    std::vector<float> stored_ip(ip.size()), stored_oop(oop_first.size());
    std::memcpy(stored_ip.data(), game->storage3_ptr(root), ip.size() * sizeof(float));
    std::memcpy(stored_oop.data(), game->storage2_ptr(root), oop_first.size() * sizeof(float));
    EXPECT_EQ(stored_ip, ip);
    EXPECT_EQ(stored_oop, oop_first);
    EXPECT_EQ(bytes_of(game->storage1), before[0]) << "the accumulated strategy stays";
}

// Two lines end at a chance node, one closed by OOP's call and one by IP's check. For each,
// storage1 of the chance node must hold the walked values of the player who did not close the
// street.
TEST(Finalize, ChanceNodesKeepTheValuesOfThePlayerWhoDidNotCloseTheStreet) {
    auto game = set_up_game(small_spot());
    solve_and_finalize(*game, 6);
    struct Case {
        std::vector<Action> line;
        int closer;  // the chance node's player bits
        const char* why;
    };
    const Case cases[] = {
        {{Action::check(), Action::bet(50), Action::call()}, 0, "OOP calls: IP's values"},
        {{Action::check(), Action::check()}, 1, "IP checks behind: OOP's values"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(game->return_to_root().ok());
        for (Action action : c.line) play(*game, index_of(*game, action));
        const GameTreeNode& node = game->current_node();
        ASSERT_TRUE(node.is_chance());
        ASSERT_EQ(node.acting_player(), c.closer) << c.why;
        // The walk of the other player from this node, against the closer's
        // weights along the line (its reach there).
        const int player = 1 - c.closer;
        std::vector<float> walked(game->private_hands[player].size());
        // The last node history entry is the node the cursor stands on, the same chance node
        // `current_node` returned.
        counterfactual_values_recursive(walked, *game, game->nodes[game->node_history.back()],
                                        player, game->current_weights[c.closer], false);
        std::vector<float> stored(walked.size());
        std::memcpy(stored.data(), game->storage1_ptr(node), stored.size() * sizeof(float));
        EXPECT_EQ(stored, walked) << c.why;
    }
}

// Finalising in a pool of three workers must produce the same storage2, storage3 and chance bytes
// as sequential finalisation after the same four iterations. The broadcast then checks that every
// worker's local stack allocator holds no chunks afterwards, and a second pooled call is refused
// like a sequential one.
TEST(Finalize, InAPoolStoresTheSameAndReleasesEveryWorker) {
    auto sequential = set_up_game(small_spot());
    solve_and_finalize(*sequential, 4);

    auto pooled = set_up_game(small_spot());
    allocate(*pooled);
    for (std::uint32_t t = 0; t < 4; ++t) ASSERT_TRUE(solve_iteration(*pooled, t).ok());
    auto pool = WorkerPool::create(3);
    ASSERT_TRUE(pool.ok());
    ASSERT_TRUE(finalize_game_in_pool(*pooled, **pool).ok());
    EXPECT_EQ(pooled->state, GameState::Solved);
    EXPECT_EQ(bytes_of(pooled->storage2), bytes_of(sequential->storage2));
    EXPECT_EQ(bytes_of(pooled->storage3), bytes_of(sequential->storage3));
    EXPECT_EQ(bytes_of(pooled->chance_storage), bytes_of(sequential->chance_storage));
    (*pool)->broadcast([] { EXPECT_EQ(StackAllocator::local().chunk_count(), 0u); });

    EXPECT_EQ(finalize_game_in_pool(*pooled, **pool).error(), "the game is already solved");
}

}  // namespace
}  // namespace quillet
