/*
 * Tests the game's set-up: card and range validation with its error messages and their order, the
 * combo weight and private hands derived from the ranges, the storage estimate and allocation with
 * its state changes, and the ICM values computed at set-up. Each test builds a `PostFlopGame`
 * either by hand or through the fixture's `set_up_game`, then reads its public fields directly.
 * Allocation is pushed to sizes the system must refuse, which is why the sanitizer is configured
 * to return null instead of aborting. The ICM tests share one river spot whose pot is split
 * between the two start stacks.
 */
#include "quillet/src/game/base.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "quillet/tests/game_fixture.hpp"

// A refused allocation must come back as null under the sanitizer too.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace quillet {
namespace {

using testing::Spot;

// Every pair weight is set to 1, a range that is neither empty nor invalid.
Range full_range() {
    Range r;
    r.weights.fill(1.0f);
    return r;
}

// A range with weight 1 on the single pair of the two named cards and 0 elsewhere. It is used to
// force hands that collide with each other or with the board.
Range only(const char* a, const char* b) {
    Range r;
    r.weights[card_pair_index(*card_from_string(a), *card_from_string(b))] = 1.0f;
    return r;
}

// Each case breaks one rule, and where two rules are broken it shows which message wins. The order
// is: flop range, flop uniqueness, turn, river range, river against flop and turn, river without
// turn, board street against the tree's initial street, emptiness of both ranges, validity of OOP
// then IP, and finally whether any disjoint pair of hands exists. Going by the expected messages,
// 255 reads as an undealt card.
TEST(CheckCardConfig, MessagesInTheirOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::array<Card, 3> flop;
        Card turn;
        Card river;
        Street initial;
        Range oop;
        Range ip;
        std::string expected;  // empty: accepted
        const char* why;
    };
    Range full = full_range();
    Range empty;
    Range oop_wild = full;
    oop_wild.weights[17] = 1.5f;
    Range oop_nan = full;
    oop_nan.weights[1325] = nan;
    Range ip_negative = full;
    ip_negative.weights[0] = -0.5f;
    const Case cases[] = {
        {{255, 1, 2}, 255, 255, Street::Flop, full, full, "Flop cards not initialized", "no flop"},
        {{0, 5, 60},
         255,
         255,
         Street::Flop,
         full,
         full,
         "Flop cards must be in [0, 52): flop = [0, 5, 60]",
         "flop card out of range"},
        {{0, 0, 60},
         255,
         255,
         Street::Flop,
         full,
         full,
         "Flop cards must be in [0, 52): flop = [0, 0, 60]",
         "range checked before uniqueness"},
        {{0, 9, 0},
         255,
         255,
         Street::Flop,
         full,
         full,
         "Flop cards must be unique: flop = [0, 9, 0]",
         "duplicate flop card"},
        {{0, 5, 9},
         52,
         255,
         Street::Turn,
         full,
         full,
         "Turn card must be in [0, 52): turn = 52",
         "turn out of range"},
        {{0, 5, 9},
         5,
         255,
         Street::Turn,
         full,
         full,
         "Turn card must be different from flop cards: turn = 5",
         "turn on the flop"},
        {{0, 5, 9},
         255,
         60,
         Street::River,
         full,
         full,
         "River card must be in [0, 52): river = 60",
         "river range before the missing turn"},
        {{0, 5, 9},
         255,
         9,
         Street::River,
         full,
         full,
         "River card must be different from flop cards: river = 9",
         "river on the flop"},
        {{0, 5, 9},
         20,
         20,
         Street::River,
         full,
         full,
         "River card must be different from turn card: river = 20",
         "river equals turn"},
        {{0, 5, 9},
         255,
         7,
         Street::River,
         full,
         full,
         "River card specified without turn card: river = 7",
         "river without turn"},
        {{0, 5, 9},
         255,
         255,
         Street::Turn,
         full,
         full,
         "Invalid initial state of `tree_config`: expected = Flop, actual = Turn",
         "flop board, turn tree"},
        {{0, 5, 9},
         20,
         255,
         Street::River,
         full,
         full,
         "Invalid initial state of `tree_config`: expected = Turn, actual = River",
         "turn board, river tree"},
        {{0, 5, 9},
         20,
         30,
         Street::Flop,
         full,
         full,
         "Invalid initial state of `tree_config`: expected = River, actual = Flop",
         "river board, flop tree"},
        {{0, 5, 9}, 255, 255, Street::Flop, empty, full, "OOP range is empty", "empty OOP"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         oop_wild,
         empty,
         "IP range is empty",
         "emptiness of both before validity"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         oop_nan,
         full,
         "OOP range is invalid (loaded broken data?)",
         "NaN weight"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         oop_wild,
         ip_negative,
         "OOP range is invalid (loaded broken data?)",
         "OOP validity first"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         full,
         ip_negative,
         "IP range is invalid (loaded broken data?)",
         "negative weight"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         only("As", "Ks"),
         only("As", "Qs"),
         "Valid card assignment does not exist",
         "the only hands share the ace"},
        {{48, 5, 9},
         255,
         255,
         Street::Flop,
         only("Ac", "Kd"),
         full,
         "Valid card assignment does not exist",
         "OOP's only hand is on the board"},
        {{0, 5, 9}, 20, 30, Street::River, full, full, "", "a valid river board"},
        {{0, 5, 9},
         255,
         255,
         Street::Flop,
         only("As", "Ks"),
         only("Ah", "Qs"),
         "",
         "one disjoint pair is enough"},
    };
    // Each case gets a fresh default game, so no state leaks from one case to the next. An empty
    // expected message means the configuration must be accepted, and on failure the error is
    // printed along with the reason.
    for (const Case& c : cases) {
        PostFlopGame game;
        game.card_config.flop = c.flop;
        game.card_config.turn = c.turn;
        game.card_config.river = c.river;
        game.card_config.range = {c.oop, c.ip};
        game.tree_config.initial_state = c.initial;
        auto result = game.check_card_config();
        if (c.expected.empty()) {
            EXPECT_TRUE(result.ok()) << c.why << ": " << result.error();
        } else {
            ASSERT_FALSE(result.ok()) << c.why;
            EXPECT_EQ(result.error(), c.expected) << c.why;
        }
    }
}

// With random ranges where about 40 percent of pairs are present, the total combo weight must
// equal a brute-force double sum of the products of OOP and IP weights over every pair of hands
// that avoid the board and each other. The seed is fixed so that any failure reproduces.
TEST(CheckCardConfig, TotalComboWeightIsTheSumOverDisjointPairs) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    std::bernoulli_distribution present(0.4);
    struct Board {
        std::array<Card, 3> flop;
        Card turn, river;
        Street street;
    };
    // One board per street, so that turn and river cards are also taken out of the dead set.
    for (const Board& board :
         {Board{{3, 17, 40}, 255, 255, Street::Flop}, Board{{0, 1, 2}, 51, 255, Street::Turn},
          Board{{10, 20, 30}, 40, 50, Street::River}}) {
        PostFlopGame game;
        for (Range& r : game.card_config.range) {
            for (float& w : r.weights) w = present(rng) ? weight(rng) : 0.0f;
        }
        game.card_config.flop = board.flop;
        game.card_config.turn = board.turn;
        game.card_config.river = board.river;
        game.tree_config.initial_state = board.street;
        ASSERT_TRUE(game.check_card_config().ok());

        // Every pair index of both players, straight from the ranges.
        CardSet dead = card_mask(board.flop[0]) | card_mask(board.flop[1]) |
                       card_mask(board.flop[2]) | card_mask(board.turn) | card_mask(board.river);
        double expected = 0.0;
        for (int i = 0; i < kNumCardPairs; ++i) {
            auto [a1, a2] = card_pair_from_index(i);
            CardSet oop = card_mask(a1) | card_mask(a2);
            if (oop & dead) continue;
            for (int j = 0; j < kNumCardPairs; ++j) {
                auto [b1, b2] = card_pair_from_index(j);
                CardSet ip = card_mask(b1) | card_mask(b2);
                if ((ip & dead) || (ip & oop)) continue;
                expected += static_cast<double>(game.card_config.range[0].weights[i]) *
                            static_cast<double>(game.card_config.range[1].weights[j]);
            }
        }
        // The comparison is exact, not near, so the game's sum must come out to the same double as
        // this loop.
        EXPECT_EQ(game.total_combo_weight, expected);
        // Each player needs one initial weight per private hand, and no private hand may hold a
        // board card.
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(game.private_hands[p].size(), game.initial_weights[p].size());
            for (auto [c1, c2] : game.private_hands[p])
                EXPECT_FALSE((card_mask(c1) | card_mask(c2)) & dead);
        }
    }
}

// On a default game the reset is refused because the game is not set up. Even so, it must zero the
// bunching fields and release the values' buffer, since the capacity is expected to be 0. Memory
// queries and allocation are refused with the same message.
TEST(GameSetUp, DefaultGameAndResetBunchingEffect) {
    PostFlopGame game;
    EXPECT_EQ(game.state, GameState::New);
    game.bunching_dead_cards = 4;
    game.bunching_combo_total = 2.5;
    game.bunching_values = {0.0f, 1.0f};
    auto reset = game.reset_bunching_effect();
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error(), "Game is not successfully initialized");
    EXPECT_EQ(game.bunching_dead_cards, 0u);
    EXPECT_EQ(game.bunching_combo_total, 0.0);
    EXPECT_EQ(game.bunching_values.capacity(), 0u);
    EXPECT_EQ(game.memory_usage().error(), "Game is not successfully initialized");
    EXPECT_EQ(game.allocate_memory(false).error(), "Game is not successfully initialized");
}

// Set-up leaves the cursor at the root: the turn is taken from the board, the river is not dealt,
// the current weights are the initial ones, and the per-hand buffers are sized to the private
// hands.
TEST(GameSetUp, ASetUpGameStandsAtTheRootWithItsInitialWeights) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c"});
    EXPECT_EQ(game->state, GameState::SetUp);
    EXPECT_EQ(game->current_turn, *card_from_string("5c"));
    EXPECT_EQ(game->current_river, kNotDealt);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(game->current_weights[p], game->initial_weights[p]);
        EXPECT_EQ(game->normalised_weights[p].size(), game->private_hands[p].size());
        EXPECT_EQ(game->value_cache[p].size(), game->private_hands[p].size());
    }
    EXPECT_FALSE(game->icm_enabled);

    // A failed set-up leaves the game unusable.
    auto tree = ActionTree::create(testing::tree_config_of(Spot{.board = "Qh7h2h5c"}));
    CardConfig bad = testing::card_config_of(Spot{.board = "Qh7h2h5c"});
    bad.range[0] = Range{};
    // Setting up again with an empty OOP range fails. The game is left in the Unfinished state,
    // and memory queries are refused from then on.
    auto result = game->set_up(bad, *tree);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "OOP range is empty");
    EXPECT_EQ(game->state, GameState::Unfinished);
    EXPECT_EQ(game->memory_usage().error(), "Game is not successfully initialized");
}

// Bytes held by the four storages, which is what the estimate less `misc_memory` must equal.
std::uint64_t allocated_bytes(const PostFlopGame& game) {
    return game.storage1.size() + game.storage2.size() + game.storage3.size() +
           game.chance_storage.size();
}

// Walks the storage byte by byte; an empty storage counts as all zero.
bool all_zero(const ZeroedBytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.data()[i] != std::byte{0}) return false;
    }
    return true;
}

// For each street's board the estimate is checked against the real allocation. Uncompressed and
// compressed differ by 2 bytes per value (4 against 2), which gives twice the value count:
// storage3, two storages of `storage_elements`, and the chance values.
TEST(GameStorage, EstimateMatchesWhatIsAllocated) {
    for (const char* board : {"Qh7h2h", "Qh7h2h5c", "Qh7h2h5c9d"}) {
        auto game = testing::set_up_game(Spot{.board = board});
        auto usage = game->memory_usage();
        ASSERT_TRUE(usage.ok());
        std::uint64_t values =
            game->storage3_elements + 2 * game->storage_elements + game->chance_elements;
        EXPECT_GT(values, 0u) << board;
        EXPECT_EQ(usage->uncompressed - usage->compressed, 2 * values) << board;

        ASSERT_TRUE(game->allocate_memory(false).ok());
        // Without `misc_memory`, each estimate must equal the bytes actually allocated at that
        // width.
        EXPECT_EQ(usage->uncompressed - game->misc_memory, allocated_bytes(*game)) << board;
        ASSERT_TRUE(game->allocate_memory(true).ok());
        EXPECT_EQ(usage->compressed - game->misc_memory, allocated_bytes(*game)) << board;
    }
}

// The first allocation moves the game to Allocated with zeroed storage at 4 bytes a value. Asking
// again at the same width must keep the same buffer and its contents, while changing width must
// start over.
TEST(GameStorage, AllocationStatesAndReuse) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c"});
    ASSERT_TRUE(game->allocate_memory(false).ok());
    EXPECT_EQ(game->state, GameState::Allocated);
    EXPECT_EQ(game->storage_street, Street::River);
    EXPECT_FALSE(game->compression_enabled);
    EXPECT_TRUE(all_zero(game->storage1) && all_zero(game->storage2) && all_zero(game->storage3) &&
                all_zero(game->chance_storage));

    // The same width again keeps the storage and what it holds.
    const std::byte* before = game->storage2.data();
    game->storage2.data()[5] = std::byte{7};
    ASSERT_TRUE(game->allocate_memory(false).ok());
    EXPECT_EQ(game->storage2.data(), before);
    EXPECT_EQ(game->storage2.data()[5], std::byte{7});

    // The other width starts over, zeroed, at 2 bytes a value.
    ASSERT_TRUE(game->allocate_memory(true).ok());
    EXPECT_TRUE(game->compression_enabled);
    EXPECT_EQ(game->storage2.size(), 2 * game->storage_elements);
    EXPECT_TRUE(all_zero(game->storage2));

    // A solved game starts over too, back in state 3.
    game->storage1.data()[0] = std::byte{1};
    game->state = GameState::Solved;
    // The write to storage1 and the Solved state are set by hand. Allocating must still zero that
    // byte and return the state to Allocated.
    ASSERT_TRUE(game->allocate_memory(true).ok());
    EXPECT_EQ(game->state, GameState::Allocated);
    EXPECT_TRUE(all_zero(game->storage1));
}

// Walking the nodes in order, each non-terminal node's slices must start where the previous node's
// slices ended. Chance nodes take only chance storage, player nodes take storage1, storage2 and
// storage3, and terminals take none. The walk must end exactly at the end of each storage, at both
// widths.
TEST(GameStorage, SlicesTileTheStoragesInArenaOrder) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c"});
    for (bool compressed : {false, true}) {
        ASSERT_TRUE(game->allocate_memory(compressed).ok());
        const std::size_t width = compressed ? 2 : 4;
        const std::byte* next12 = game->storage1.data();
        const std::byte* next2 = game->storage2.data();
        const std::byte* next3 = game->storage3.data();
        const std::byte* next_chance = game->chance_storage.data();
        for (const GameTreeNode& node : game->nodes) {
            if (node.is_terminal()) continue;
            if (node.is_chance()) {
                EXPECT_EQ(game->storage1_ptr(node), next_chance);
                next_chance += width * node.num_storage;
            } else {
                EXPECT_EQ(game->storage1_ptr(node), next12);
                EXPECT_EQ(game->storage2_ptr(node), next2);
                EXPECT_EQ(game->storage3_ptr(node), next3);
                next12 += width * node.num_storage;
                next2 += width * node.num_storage;
                next3 += width * node.num_storage3;
            }
        }
        EXPECT_EQ(next12, game->storage1.data() + game->storage1.size());
        EXPECT_EQ(next3, game->storage3.data() + game->storage3.size());
        EXPECT_EQ(next_chance, game->chance_storage.data() + game->chance_storage.size());
    }
    // Offsets survive a move of the whole game.
    PostFlopGame moved = std::move(*game);
    // After the move the root's storage2 slice must still start at the moved storage's data.
    // Slices are therefore found from offsets, not from pointers held into the old object.
    const GameTreeNode& root = moved.nodes[0];
    EXPECT_EQ(moved.storage2_ptr(root), moved.storage2.data());
}

// Two refusals are tested with a real element count swapped out. The size check comes before any
// change, so the game keeps its storage. An allocator refusal drops the game back to SetUp with no
// storage, and it can be allocated again.
TEST(GameStorage, RefusedAllocationLeavesTheGameSetUpWithoutStorage) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c"});
    ASSERT_TRUE(game->allocate_memory(false).ok());
    const std::uint64_t real_elements = game->storage_elements;

    // More bytes than a signed 64-bit count: refused before anything changes.
    game->storage_elements = std::uint64_t{1} << 62;
    // 2^62 elements at 2 bytes is 2^63 bytes, one past the largest signed 64-bit value.
    auto too_big = game->allocate_memory(true);
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error(), "Memory usage exceeds maximum size");
    EXPECT_EQ(game->state, GameState::Allocated);
    EXPECT_GT(game->storage2.size(), 0u);

    // Representable, but more than any system grants: the allocator refuses.
    game->storage_elements = std::uint64_t{1} << 60;
    // 2^60 elements at 2 bytes is 2^61 bytes, the size named in the message.
    auto refused = game->allocate_memory(true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Memory allocation failed: 2305843009213693952 bytes");
    EXPECT_EQ(game->state, GameState::SetUp);
    EXPECT_EQ(allocated_bytes(*game), 0u);

    // The game stays set up and can be given storage again.
    game->storage_elements = real_elements;
    ASSERT_TRUE(game->allocate_memory(true).ok());
    EXPECT_EQ(game->state, GameState::Allocated);
    // Compressed storage1 holds 2 bytes per element.
    EXPECT_EQ(game->storage1.size(), 2 * real_elements);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// The river spot of the ICM tests: a pot of 21, of which OOP holds 11 and IP 10.
const Spot kIcmSpot{.board = "Qh7h2h5c9d", .pot = 21};

// ICM is switched on over the shared river spot's tree configuration. The remaining arguments are
// the payouts, the other players' stacks, and the two players' stacks before their pot shares are
// added.
ActionTreeConfig icm_config(std::vector<std::int32_t> payouts, std::vector<std::int32_t> others,
                            std::int32_t oop_stack, std::int32_t ip_stack) {
    ActionTreeConfig config = testing::tree_config_of(kIcmSpot);
    config.using_icm = true;
    config.icm_payouts = std::move(payouts);
    config.icm_stacks = std::move(others);
    config.oop_icm_stack = oop_stack;
    config.ip_icm_stack = ip_stack;
    return config;
}

::testing::AssertionResult set_up_icm_game(PostFlopGame& game, const ActionTreeConfig& config) {
    // The error from tree creation or from set-up is carried into the failure message, so a failed
    // assertion shows why.
    auto tree = ActionTree::create(config);
    if (!tree.ok()) return ::testing::AssertionFailure() << tree.error();
    auto set_up = game.set_up(testing::card_config_of(kIcmSpot), *tree);
    if (!set_up.ok()) return ::testing::AssertionFailure() << set_up.error();
    return ::testing::AssertionSuccess();
}

// Both start stacks are placed among the ascending sorted stacks, and each player's value is the
// equity at its index. In the first case, 899+11 and 900+10 are both 910, and both take index 1,
// the first of the two 910s. In the second, 911 lands at index 2 and 410 at index 0.
TEST(GameSetUp, IcmValuesOfBothStartStacks) {
    struct Case {
        std::int32_t oop_stack, ip_stack;
        std::vector<std::int32_t> payouts;
        std::vector<std::int32_t> sorted;
        std::size_t oop_index, ip_index;
        const char* why;
    };
    const Case cases[] = {
        {899, 900, {50, 30, 20}, {500, 910, 910, 1000}, 1, 1, "equal stacks take the first match"},
        {900, 400, {50, 30, 20}, {410, 500, 911, 1000}, 2, 0, "each player finds its own stack"},
        {900, 400, {}, {410, 500, 911, 1000}, 2, 0, "no payouts: nothing to win"},
    };
    for (const Case& c : cases) {
        const ActionTreeConfig config = icm_config(c.payouts, {1000, 500}, c.oop_stack, c.ip_stack);
        PostFlopGame game;
        ASSERT_TRUE(set_up_icm_game(game, config)) << c.why;

        EXPECT_EQ(icm_sorted_stacks(config), c.sorted) << c.why;
        EXPECT_TRUE(game.icm_enabled);
        // The shares of the pot add up to it; OOP takes the odd chip.
        EXPECT_EQ(game.icm_start_stacks,
                  (std::array<std::int32_t, 2>{c.oop_stack + 11, c.ip_stack + 10}));
        std::vector<double> values = icm_equities(c.payouts, c.sorted);
        // With no payouts the equities may be empty, and the test then expects a value of 0 for
        // both players.
        double oop_value = values.empty() ? 0.0 : values[c.oop_index];
        double ip_value = values.empty() ? 0.0 : values[c.ip_index];
        EXPECT_EQ(game.icm_stack_values[0], oop_value) << c.why;
        EXPECT_EQ(game.icm_stack_values[1], ip_value) << c.why;
        EXPECT_EQ(game.icm_total_payout, c.payouts.empty() ? 0 : 100);
        EXPECT_EQ(game.icm_effective_stack, std::min(c.oop_stack, c.ip_stack));
    }
}

// The total payout is summed in 32 bits that wrap, as the tournament's
// inputs are; the chips per payout unit are summed in 64.
TEST(GameSetUp, TotalPayoutWrapsAt32Bits) {
    PostFlopGame game;
    // 2147483647 + 2 is 2^31 + 1, which wraps in 32 bits to -2^31 + 1 = -2147483647.
    ASSERT_TRUE(set_up_icm_game(game, icm_config({2147483647, 2}, {}, 100, 200)));
    EXPECT_EQ(game.icm_total_payout, -2147483647);
}

// ICM values take time exponential in the players: beyond the limit the set-up
// refuses the game rather than evaluate it, and leaves no game set up.
TEST(GameSetUp, RefusesMorePlayersThanIcmTakes) {
    const std::vector<std::int32_t> payouts = {50, 30, 20};
    // The two counts put the player total exactly at the limit, where set-up succeeds, and one
    // above it, where set-up must be refused.
    for (std::size_t others : {kMaxIcmPlayers - 2, kMaxIcmPlayers - 1}) {
        const ActionTreeConfig config =
            icm_config(payouts, std::vector<std::int32_t>(others, 700), 900, 400);
        PostFlopGame game;
        auto tree = ActionTree::create(config);
        ASSERT_TRUE(tree.ok());
        auto set_up = game.set_up(testing::card_config_of(kIcmSpot), *tree);
        if (others + 2 <= kMaxIcmPlayers) {
            EXPECT_TRUE(set_up.ok()) << set_up.error();
            continue;
        }
        ASSERT_FALSE(set_up.ok());
        EXPECT_EQ(set_up.error(), "ICM takes at most 20 players: Stacks may list at most 18 others");
        EXPECT_EQ(game.state, GameState::Unfinished);
    }
}

// One payout unit of an ICM game is worth all chips in play (the other stacks
// and both start stacks) over the total payout; the values the interpreter
// gives in chips are converted at that rate.
TEST(GameSetUp, IcmChipsPerPayoutUnit) {
    struct Case {
        std::vector<std::int32_t> payouts;
        double chips_per_unit;
        const char* why;
    };
    // Chips in play: 1000 + 500 + (900 + 11) + (400 + 10) = 2821.
    const Case cases[] = {
        {{50, 30, 20}, 2821.0 / 100, "a payout unit is worth 28.21 chips"},
        {{}, 0.0, "no payouts: every payoff is 0, and so is the rate"},
        {{2'000'000'000, 2'000'000'000}, 2821.0 / 4e9, "a total beyond 32 bits does not wrap"},
    };
    // Each case's rate is checked first. Once bunching dead cards are set, the rate must be 1.0
    // whatever the payouts are.
    for (const Case& c : cases) {
        PostFlopGame game;
        ASSERT_TRUE(set_up_icm_game(game, icm_config(c.payouts, {1000, 500}, 900, 400))) << c.why;
        EXPECT_DOUBLE_EQ(game.chips_per_payoff_unit(), c.chips_per_unit) << c.why;
        // The bunching payoffs take no ICM: they are chips.
        game.bunching_dead_cards = 2;
        EXPECT_EQ(game.chips_per_payoff_unit(), 1.0) << c.why;
    }
}

// Heads-up, tournament equity is linear in chips: every chip moved moves the
// same equity, whatever the payouts. The rate must be the chips that move one
// payout unit, measured here from the equities themselves; prize money both
// players are sure of moves with no chip.
TEST(GameSetUp, HeadsUpChipsPerPayoutUnitIsTheSlopeOfEquity) {
    struct Case {
        std::vector<std::int32_t> payouts;
        const char* why;
    };
    const Case cases[] = {
        {{70, 30}, "second place is paid: 30 each is sure"},
        {{100}, "winner takes all"},
        {{20, 50, 30}, "any order, and a third prize nobody left can win"},
        {{60, 25, 10, 5}, "places below second are decided"},
    };
    // Start stacks 489 + 11 and 490 + 10: 1000 chips.
    constexpr std::int32_t kMoved = 250;
    // Both start stacks are 500. Moving 250 chips to OOP raises its equity, and the chips moved
    // over the equity gained is the rate the game must report, to a relative 1e-12.
    for (const Case& c : cases) {
        PostFlopGame game;
        ASSERT_TRUE(set_up_icm_game(game, icm_config(c.payouts, {}, 489, 490))) << c.why;
        const double even = icm_equities(c.payouts, {500, 500})[0];
        const double ahead = icm_equities(c.payouts, {500 + kMoved, 500 - kMoved})[0];
        ASSERT_GT(ahead, even) << c.why;
        const double slope = kMoved / (ahead - even);
        EXPECT_NEAR(game.chips_per_payoff_unit(), slope, 1e-12 * slope) << c.why;
    }
}

// Three players all paid: each is sure of third prize, and the chips contest
// the rest. Four players for three prizes: nobody is sure of anything.
TEST(GameSetUp, ChipsPerPayoutUnitCountsOnlyContestedPrizes) {
    struct Case {
        std::vector<std::int32_t> others;
        std::vector<std::int32_t> payouts;
        double contested;
        const char* why;
    };
    const Case cases[] = {
        {{1000}, {50, 30, 20}, 100 - 3 * 20, "three left, three paid"},
        {{1000}, {50, 30, 20, 10}, 100 - 3 * 20, "fourth prize decided"},
        {{1000, 500}, {50, 30, 20}, 100, "a player still to bust"},
        {{1000}, {40, 40, 40}, 0, "every prize equal: nothing contested"},
    };
    for (const Case& c : cases) {
        PostFlopGame game;
        ASSERT_TRUE(set_up_icm_game(game, icm_config(c.payouts, c.others, 900, 400))) << c.why;
        // The two start stacks with their pot shares, 911 and 410, plus the others make the chips
        // in play. The expected rate is those chips over the contested prize money, or 0 when
        // nothing is contested. With three players and prizes 50, 30, 20, each is sure of 20,
        // which leaves 100 - 60 = 40 contested.
        double chips = 911 + 410;
        for (std::int32_t stack : c.others) chips += stack;
        EXPECT_DOUBLE_EQ(game.chips_per_payoff_unit(), c.contested > 0 ? chips / c.contested : 0.0)
            << c.why;
    }
}

}  // namespace
}  // namespace quillet
