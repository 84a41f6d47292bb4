#include "quillet/src/game/node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quillet/src/game/base.hpp"
#include "quillet/tests/game_fixture.hpp"

namespace quillet {
namespace {

using testing::Spot;

int street_of(const GameTreeNode& node) {
    return node.turn == kNotDealt ? 0 : node.river == kNotDealt ? 1 : 2;
}

// Walks the arena beside the betting tree and checks every layout rule; the
// expected values come from the betting tree, the board and the hand lists.
class ArenaChecker {
  public:
    explicit ArenaChecker(const PostFlopGame& game) : game_(game) {
        const auto& c = game.node_counts;
        block_begin_ = {0, c[0], c[0] + c[1]};
        block_end_ = {c[0], c[0] + c[1], c[0] + c[1] + c[2]};
        next_block_ = block_begin_;
        next_block_[static_cast<int>(game.tree_config.initial_state)] += 1;
        visits_.assign(game.nodes.size(), 0);
    }

    void check() {
        ASSERT_EQ(game_.nodes.size(), block_end_[2]);
        const GameTreeNode& root = game_.nodes[0];
        EXPECT_EQ(root.prev_action, Action::none());
        EXPECT_EQ(street_of(root), static_cast<int>(game_.tree_config.initial_state));
        EXPECT_EQ(root.turn, game_.card_config.turn);
        EXPECT_EQ(root.river, game_.card_config.river);
        visit(0, game_.action_root);
        // Every position once; every block filled exactly.
        EXPECT_TRUE(std::all_of(visits_.begin(), visits_.end(), [](int v) { return v == 1; }));
        EXPECT_EQ(next_block_, block_end_);
        EXPECT_EQ(player_elements_, game_.storage_elements);
        EXPECT_EQ(storage3_elements_, game_.storage3_elements);
        EXPECT_EQ(chance_elements_, game_.chance_elements);
    }

    std::vector<std::vector<Card>> turn_deals;   // cards of each turn-dealing chance node
    std::vector<std::vector<Card>> river_deals;  // and of each river-dealing one, with its turn
    std::vector<Card> river_deal_turns;

  private:
    void visit(std::size_t i, const BettingNode& b) {
        ASSERT_LT(i, visits_.size());
        ++visits_[i];
        const GameTreeNode& node = game_.nodes[i];
        int street = street_of(node);
        EXPECT_GE(i, block_begin_[street]);
        EXPECT_LT(i, block_end_[street]);
        EXPECT_EQ(node.player, b.player);
        EXPECT_EQ(node.amount, b.amount);
        if (node.is_terminal()) {
            EXPECT_EQ(node.num_actions, 0);
            EXPECT_EQ(node.num_storage, 0u);
            return;
        }
        std::size_t first = i + node.children_offset;
        int child_street = node.is_chance() ? street + 1 : street;
        // Children blocks of a street are handed out in depth-first order.
        EXPECT_EQ(first, next_block_[child_street]) << "node " << i;
        next_block_[child_street] += node.num_actions;
        EXPECT_LE(next_block_[child_street], block_end_[child_street]);

        if (node.is_chance()) {
            check_chance(node, first);
            for (std::size_t k = 0; k < node.num_actions; ++k) visit(first + k, b.children[0]);
        } else {
            check_player(node, first, b);
            for (std::size_t k = 0; k < node.num_actions; ++k) visit(first + k, b.children[k]);
        }
    }

    void check_chance(const GameTreeNode& node, std::size_t first) {
        bool deals_turn = node.turn == kNotDealt;
        CardSet board = card_mask(game_.card_config.flop[0]) |
                        card_mask(game_.card_config.flop[1]) |
                        card_mask(game_.card_config.flop[2]) | card_mask(node.turn);
        const std::vector<Card>& iso =
            deals_turn ? game_.turn_iso_cards : game_.river_iso_cards[suit_of(node.turn)];
        std::vector<Card> cards;
        for (std::size_t k = 0; k < node.num_actions; ++k) {
            const GameTreeNode& child = game_.nodes[first + k];
            ASSERT_EQ(child.prev_action.kind(), ActionKind::Chance);
            Card c = child.prev_action.card();
            cards.push_back(c);
            EXPECT_FALSE(board & card_mask(c));
            EXPECT_EQ(std::count(iso.begin(), iso.end(), c), 0);
            EXPECT_EQ(child.turn, deals_turn ? c : node.turn);
            EXPECT_EQ(child.river, deals_turn ? kNotDealt : c);
        }
        EXPECT_TRUE(std::is_sorted(cards.begin(), cards.end()));
        EXPECT_EQ(std::adjacent_find(cards.begin(), cards.end()), cards.end());
        // Dealt and isomorphic cards together are every card off the board.
        int off_board = 0;
        for (int c = 0; c < kNumCards; ++c) off_board += !(board & card_mask(static_cast<Card>(c)));
        EXPECT_EQ(cards.size() + iso.size(), static_cast<std::size_t>(off_board));

        int low = node.acting_player();
        std::size_t expected = low == 0   ? game_.private_hands[1].size()
                               : low == 1 ? game_.private_hands[0].size()
                                          : 0;
        EXPECT_EQ(node.num_storage, expected);
        EXPECT_EQ(node.num_storage3, 0);
        chance_elements_ += node.num_storage;
        if (deals_turn) {
            turn_deals.push_back(cards);
        } else {
            river_deals.push_back(cards);
            river_deal_turns.push_back(node.turn);
        }
    }

    void check_player(const GameTreeNode& node, std::size_t first, const BettingNode& b) {
        ASSERT_EQ(node.num_actions, b.actions.size());
        for (std::size_t k = 0; k < node.num_actions; ++k) {
            const GameTreeNode& child = game_.nodes[first + k];
            EXPECT_EQ(child.prev_action, b.actions[k]);
            EXPECT_EQ(child.turn, node.turn);
            EXPECT_EQ(child.river, node.river);
            EXPECT_EQ(&node.child(k), &child);
        }
        int player = node.acting_player();
        EXPECT_EQ(node.num_storage, node.num_actions * game_.private_hands[player].size());
        ActionKind prev = node.prev_action.kind();
        bool street_root = prev == ActionKind::None || prev == ActionKind::Chance;
        EXPECT_EQ(node.num_storage3, street_root ? game_.private_hands[1].size() : 0u);
        player_elements_ += node.num_storage;
        storage3_elements_ += node.num_storage3;
    }

    const PostFlopGame& game_;
    std::array<std::uint64_t, 3> block_begin_, block_end_, next_block_;
    std::vector<int> visits_;
    std::uint64_t player_elements_ = 0, storage3_elements_ = 0, chance_elements_ = 0;
};

TEST(NodeArena, RiverGameHasOnlyRiverNodes) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c9d"});
    EXPECT_EQ(game->node_counts[0], 0u);
    EXPECT_EQ(game->node_counts[1], 0u);
    EXPECT_GT(game->node_counts[2], 1u);
    EXPECT_EQ(game->chance_elements, 0u);
    ArenaChecker checker(*game);
    checker.check();
    // The root's children start right after it.
    EXPECT_EQ(game->nodes[0].children_offset, 1u);
}

TEST(NodeArena, TurnGameDealsEveryRiverOnce) {
    // A spade-free range pair on a turn board: no suit is interchangeable with
    // another, so all 48 rivers are dealt.
    auto game = testing::set_up_game(
        Spot{.board = "Qh7h2h5c", .oop = "AhKh,AcKd,QdJc", .ip = "KcKd,Th9h,AdQc"});
    ArenaChecker checker(*game);
    checker.check();
    EXPECT_EQ(game->node_counts[0], 0u);
    ASSERT_FALSE(checker.river_deals.empty());
    for (const auto& deal : checker.river_deals) EXPECT_EQ(deal.size(), 48u);
}

TEST(NodeArena, RainbowFlopGameWithSymmetricRanges) {
    // No two suits share the flop's rank masks, so nothing is left out.
    auto game = testing::set_up_game(Spot{.board = "Qh7d2c"});
    ArenaChecker checker(*game);
    checker.check();
    ASSERT_FALSE(checker.turn_deals.empty());
    for (const auto& deal : checker.turn_deals) EXPECT_EQ(deal.size(), 49u);
    for (const auto& deal : checker.river_deals) EXPECT_EQ(deal.size(), 48u);
}

TEST(NodeArena, MonotoneFlopDealsOneCardPerSuitFamily) {
    // Hearts only, symmetric ranges: diamonds and spades look like clubs.
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h"});
    ArenaChecker checker(*game);
    checker.check();
    ASSERT_FALSE(checker.turn_deals.empty());
    for (const auto& deal : checker.turn_deals) {
        EXPECT_EQ(deal.size(), 13u + 10u);  // every club, the ten other hearts
        for (Card c : deal) EXPECT_TRUE(suit_of(c) == 0 || suit_of(c) == 2);
    }
    // After a club turn only spades follow diamonds; after a heart turn
    // diamonds and spades still follow clubs.
    ASSERT_EQ(checker.river_deals.size(), checker.river_deal_turns.size());
    for (std::size_t i = 0; i < checker.river_deals.size(); ++i) {
        bool club_turn = suit_of(checker.river_deal_turns[i]) == 0;
        EXPECT_EQ(checker.river_deals[i].size(), club_turn ? 12u + 13u + 10u : 13u + 9u);
    }
    // Street sizes: the betting tree's turn and river parts repeated.
    EXPECT_EQ(game->node_counts[1] % 23, 0u);
}

TEST(NodeArena, ATerminalRootMakesAOneNodeArena) {
    auto game = testing::set_up_game(Spot{.board = "Qh7h2h5c9d"});
    game->action_root = BettingNode{};
    game->action_root.player = kPlayerTerminalFlag;
    ASSERT_TRUE(game->init_node_arena().ok());
    EXPECT_EQ(game->nodes.size(), 1u);
    EXPECT_EQ(game->nodes[0].num_actions, 0);
    EXPECT_EQ(game->storage_elements, 0u);
    EXPECT_EQ(game->storage3_elements, 0u);
    EXPECT_EQ(game->chance_elements, 0u);
    // Its storages are empty and it still moves to state 3.
    ASSERT_TRUE(game->allocate_memory(false).ok());
    EXPECT_EQ(game->state, GameState::Allocated);
    EXPECT_EQ(game->storage1.size() + game->storage2.size() + game->storage3.size() +
                  game->chance_storage.size(),
              0u);
}

TEST(NodeArena, AllInOnTheFlopChainsTwoChanceNodes) {
    // A stack small enough that the first bet is all-in: its call deals the
    // turn and then the river at once.
    auto game = testing::set_up_game(Spot{.board = "Qh7d2c", .bet = "a", .raise = "", .stack = 50});
    ArenaChecker checker(*game);
    checker.check();
    bool found = false;
    for (const GameTreeNode& node : game->nodes) {
        if (node.is_chance() && node.turn != kNotDealt && node.acting_player() == kPlayerNobody) {
            found = true;
            EXPECT_EQ(node.num_storage, 0u);
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quillet
