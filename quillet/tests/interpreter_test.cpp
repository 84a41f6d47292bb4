/*
 * Tests the game cursor of PostFlopGame: which calls are refused before the game is set up or its
 * storage allocated, how play_action, return_to_root and apply_history move the cursor, and what
 * the cursor keeps. The cursor's state is the action and node histories, the bet totals, each
 * player's current weights, the dealt turn and river, and the suit-swap fields. Each test builds a
 * game with the fixture helpers, plays a line of checks, bets and dealt cards, and compares the
 * result with hand-worked numbers or with slow brute-force oracles. The order matters:
 * set_up_game, then allocate, before play_action or current_strategy succeed, and
 * refresh_weight_cache before normalised_weights_at_cursor.
 */
#include "quillet/src/game/interpreter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "quillet/tests/interpreter_fixture.hpp"

namespace quillet {
namespace {

using namespace testing;

// What a refused move must leave alone.
struct Cursor {
    std::vector<std::uint64_t> actions;
    std::vector<std::uint64_t> nodes;
    std::array<std::int32_t, 2> bets;
    PerPlayer<std::vector<float>> weights;
    Card turn, river;

    // Copies every cursor field at construction, so later moves on the game cannot change the
    // snapshot.
    explicit Cursor(const PostFlopGame& g)
        : actions(g.action_history),
          nodes(g.node_history),
          bets(g.bet_totals),
          weights(g.current_weights),
          turn(g.current_turn),
          river(g.current_river) {}
    // The defaulted equality compares all six fields memberwise, so one check catches a change to
    // any of them.
    bool operator==(const Cursor&) const = default;
};

// A default-constructed game refuses the cursor queries with kGameNotInitialized, while
// play_action and current_strategy report the missing storage instead.
TEST(Interpreter, StateChecks) {
    PostFlopGame fresh;
    EXPECT_EQ(fresh.return_to_root().error(), kGameNotInitialized);
    EXPECT_EQ(fresh.current_actions().error(), kGameNotInitialized);
    EXPECT_EQ(fresh.dealable_cards().error(), kGameNotInitialized);
    EXPECT_EQ(fresh.refresh_weight_cache().error(), kGameNotInitialized);
    EXPECT_EQ(fresh.normalised_weights_at_cursor(0).error(), kGameNotInitialized);
    EXPECT_EQ(fresh.play_action(0).error(), "Memory is not allocated");
    EXPECT_EQ(fresh.current_strategy().error(), "Memory is not allocated");

    // Set up without storage: the cursor answers, but moving needs the
    // stored strategy.
    auto game = set_up_game(Spot{.board = "Qh7h2h"});
    auto actions = game->current_actions();
    ASSERT_TRUE(actions.ok());
    // At the root the offered actions number exactly the root node's num_actions.
    EXPECT_EQ(actions->size(), game->nodes[0].num_actions);
    EXPECT_EQ(*game->dealable_cards(), 0u) << "the root is no chance node";
    EXPECT_EQ(game->play_action(0).error(), "Memory is not allocated");
    EXPECT_EQ(game->current_strategy().error(), "Memory is not allocated");
}

// Each case walks from the root to some node, snapshots the cursor, plays a bad index and expects
// both the given error text and an unchanged cursor.
TEST(Interpreter, RefusedMovesChangeNothing) {
    auto game = set_up_game(Spot{.board = "Qh7h2h", .bet = "50%,a"});
    allocate(*game);
    const Card flop_card = card_of("7h");
    // reach drives the game from the root; index computes the bad move from the reached state; why
    // labels the failure output.
    struct Case {
        std::function<void(PostFlopGame&)> reach;
        std::function<std::uint64_t(const PostFlopGame&)> index;
        std::string expected;
        const char* why;
    };
    auto at_root = [](PostFlopGame&) {};
    auto check_check = [](PostFlopGame& g) {
        play(g, index_of(g, Action::check()));
        play(g, index_of(g, Action::check()));
    };
    auto to_fold = [](PostFlopGame& g) {
        play(g, index_of_kind(g, ActionKind::Bet));
        play(g, index_of(g, Action::fold()));
    };
    auto to_all_in_call = [](PostFlopGame& g) {
        play(g, index_of_kind(g, ActionKind::AllIn));
        play(g, index_of(g, Action::call()));
    };
    // Worked cases: at the root an index equal to num_actions is one past the end. After
    // check-check the cursor stands at the turn chance node, where 7h is already on the flop and
    // 52 lies past the 52 cards numbered 0 to 51. A fold or an all-in call leaves no card to deal.
    const Case cases[] = {
        {at_root, [](const PostFlopGame& g) { return g.current_node().num_actions; },
         "Invalid action", "one past the last action"},
        {at_root, [](const PostFlopGame&) { return ~std::uint64_t{0}; }, "Invalid action",
         "all ones is a card only at a chance node"},
        {check_check, [&](const PostFlopGame&) { return flop_card; }, "Invalid action",
         "a flop card"},
        {check_check, [](const PostFlopGame&) { return 52; }, "Invalid action", "no such card"},
        {to_fold, [](const PostFlopGame&) { return 0; }, "Terminal node is not allowed",
         "after a fold"},
        {to_all_in_call, [](const PostFlopGame&) { return kLowestDealableCard; },
         "Terminal node is not allowed", "both players all in: no cards are dealt"},
    };
    for (const Case& c : cases) {
        // Every case starts from the root so that the previous case's line cannot leak into this
        // one.
        ASSERT_TRUE(game->return_to_root().ok());
        c.reach(*game);
        // Taken after reaching the node and before the refused move, so only that move's effects
        // are compared.
        Cursor before(*game);
        auto played = game->play_action(c.index(*game));
        ASSERT_FALSE(played.ok()) << c.why;
        EXPECT_EQ(played.error(), c.expected) << c.why;
        EXPECT_TRUE(Cursor(*game) == before) << c.why;
    }
}

// storage_street bounds how far the game may deal: Flop refuses the turn card, Turn allows the
// turn but refuses the river, and River allows both.
TEST(Interpreter, StorageStreetLimitsTheDeals) {
    auto game = set_up_game(Spot{.board = "Qh7h2h"});
    allocate(*game);
    auto to_turn_deal = [&] {
        ASSERT_TRUE(game->return_to_root().ok());
        play(*game, index_of(*game, Action::check()));
        play(*game, index_of(*game, Action::check()));
    };
    game->storage_street = Street::Flop;
    to_turn_deal();
    EXPECT_EQ(game->play_action(card_of("Kc")).error(), "Storage mode is not compatible");
    // The refused Kc left the cursor at the turn chance node, so after widening the limit the same
    // card can be dealt from there.
    game->storage_street = Street::Turn;
    play(*game, card_of("Kc"));
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    EXPECT_EQ(game->play_action(card_of("3c")).error(), "Storage mode is not compatible")
        << "the turn only";
    game->storage_street = Street::River;
    play(*game, card_of("3c"));
}

// Both players being all in after the flop call leaves a chance node that offers no actions, no
// dealable card and no strategy.
TEST(Interpreter, ClosedNodesOfferNothing) {
    auto game = set_up_game(Spot{.board = "Qh7h2h", .bet = "50%,a"});
    allocate(*game);
    play(*game, index_of_kind(*game, ActionKind::AllIn));
    play(*game, index_of(*game, Action::call()));
    ASSERT_TRUE(game->current_node().is_chance()) << "an all-in call on the flop deals on";
    EXPECT_TRUE(game->current_actions()->empty());
    EXPECT_EQ(*game->dealable_cards(), 0u);
    EXPECT_EQ(game->current_strategy().error(), "Terminal node is not allowed");
}

// Cards are numbered with the suit as the low part (c % 4), so 2c, 2d and 2h are 0, 1 and 2. With
// 2c and 2d on the flop, the lowest set bit of the dealable mask is bit 2, the 2h.
TEST(Interpreter, LowestDealableCardIsDealtAndKeptAsAllOnes) {
    auto game = set_up_game(Spot{.board = "2c2d3c", .oop = "AA", .ip = "KK"});
    allocate(*game);
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    CardSet dealable = *game->dealable_cards();
    ASSERT_NE(dealable, 0u);
    const Card lowest = static_cast<Card>(std::countr_zero(dealable));
    EXPECT_EQ(lowest, card_of("2h")) << "2c, 2d and 3c lie on the flop";
    // Dealing by the kLowestDealableCard value makes current_turn the real card, while the history
    // keeps the value itself.
    play(*game, kLowestDealableCard);
    EXPECT_EQ(game->current_turn, lowest);
    EXPECT_EQ(game->action_history.back(), kLowestDealableCard);
    // The reached node records the dealt card both as its turn and in the action that led to it.
    EXPECT_EQ(game->current_node().turn, game->current_node().prev_action.card());
}

TEST(Interpreter, NonCanonicalTurnMovesToItsRepresentative) {
    // A monotone flop with suit-symmetric ranges: diamonds and spades are
    // dealt as clubs.
    auto game = set_up_game(Spot{.board = "Qh7h2h"});
    allocate(*game);
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    // The turn chance node's index, kept to prove that the second line reaches the same node.
    const std::size_t chance = game->node_history.back();

    play(*game, card_of("Kc"));
    EXPECT_FALSE(game->turn_swap.has_value()) << "a canonical turn exchanges nothing";
    // The node Kc leads to; the spade turn is expected to land on this same node.
    const std::size_t representative = game->node_history.back();

    ASSERT_TRUE(game->return_to_root().ok());
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    ASSERT_EQ(game->node_history.back(), chance);
    // Weights before the non-canonical deal; hands without Ks must keep exactly these values.
    const PerPlayer<std::vector<float>> before = game->current_weights;
    play(*game, card_of("Ks"));
    EXPECT_EQ(game->node_history.back(), representative);
    // Ks is folded onto its club representative: turn_swap holds the swapped suit (3, spades) and
    // turn_swapped_suits the pair spades and clubs.
    EXPECT_EQ(game->turn_swap, std::optional<std::uint8_t>(3));
    using SuitPair = std::pair<std::uint8_t, std::uint8_t>;
    EXPECT_EQ(game->turn_swapped_suits, std::optional<SuitPair>(SuitPair{3, 0}));
    // The cursor still reports the real card, not its representative.
    EXPECT_EQ(game->current_turn, card_of("Ks"));
    for (int p = 0; p < 2; ++p) {
        for (std::size_t h = 0; h < game->private_hands[p].size(); ++h) {
            // Only hands that hold the dealt Ks lose their weight; the weights stay indexed by the
            // real hands, not by swapped ones.
            if (hand_mask(game->private_hands[p][h]) & card_mask(card_of("Ks"))) {
                EXPECT_EQ(game->current_weights[p][h], 0.0f) << "player " << p << " hand " << h;
            } else {
                EXPECT_EQ(game->current_weights[p][h], before[p][h]);
            }
        }
    }
}

TEST(Interpreter, CardsEveryOpponentHandHoldsAreRemoved) {
    // Every IP hand holds the ace of spades, so OOP cannot hold it.
    CardConfig cards;
    cards.flop = {card_of("Qh"), card_of("7h"), card_of("2c")};
    // OOP's hands are AsKd, AdKd and JcTc. Only AsKd holds As, so only its weight must be zero.
    cards.range[0] = range_of({hand_of("As", "Kd"), hand_of("Ad", "Kd"), hand_of("Jc", "Tc")});
    cards.range[1] = range_of({hand_of("As", "Ks"), hand_of("As", "Js")});
    auto game = game_of(cards, tree_config_of(Spot{.board = "Qh7h2c"}));
    allocate(*game);
    auto expect_no_ace_of_spades = [&](const char* where) {
        for (std::size_t h = 0; h < game->private_hands[0].size(); ++h) {
            // A hand's weight must be zero exactly when it holds As: AsKd becomes 0, while AdKd
            // and JcTc keep their weight.
            bool holds = hand_mask(game->private_hands[0][h]) & card_mask(card_of("As"));
            EXPECT_EQ(game->current_weights[0][h] == 0.0f, holds) << where << ", hand " << h;
        }
    };
    expect_no_ace_of_spades("at the root");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    // The Ks turn removes IP's AsKs, but AsJs still holds As, so OOP's As hand must stay at zero.
    play(*game, card_of("Ks"));
    expect_no_ace_of_spades("after the king of spades");
}

TEST(Interpreter, BetTotalsFollowTheLine) {
    // Turn: 10 into 20 and a call, so both have 10 in. River: a bet of 30
    // (75% of 40), then a call or a raise to 90 (3x).
    Spot spot{.board = "Qh7h2h5c", .oop = "AA,KK", .ip = "QQ,JJ", .pot = 20, .stack = 300};
    ActionTreeConfig config = tree_config_of(spot);
    // Each street's sizes are given as a pair for the two players; here OOP bets 50% on the turn
    // and IP raises 3x on the river.
    config.turn_bet_sizes = {*parse_bet_raise_sizes("50%", ""), *parse_bet_raise_sizes("", "")};
    config.river_bet_sizes = {*parse_bet_raise_sizes("75%", ""), *parse_bet_raise_sizes("", "3x")};
    auto game = game_of(card_config_of(spot), config);
    allocate(*game);
    using Totals = std::array<std::int32_t, 2>;
    play(*game, index_of(*game, Action::bet(10)));
    EXPECT_EQ(game->bet_totals, (Totals{10, 0}));
    play(*game, index_of(*game, Action::call()));
    EXPECT_EQ(game->bet_totals, (Totals{10, 10}));
    // River deal; the pot is now 20 + 10 + 10 = 40, so a 75% bet is 30.
    play(*game, card_of("3d"));
    play(*game, index_of(*game, Action::bet(30)));
    // Totals add up over the streets: OOP's 10 from the turn plus the 30 river bet gives 40.
    EXPECT_EQ(game->bet_totals, (Totals{40, 10}));
    // Line up to IP's river answer, saved so the raise can be replayed from the same node.
    const std::vector<std::uint64_t> before_answer = game->action_history;

    play(*game, index_of(*game, Action::call()));
    EXPECT_EQ(game->bet_totals, (Totals{40, 40}));

    // apply_history replays the saved line, giving a second branch at IP's decision without
    // playing it again by hand.
    ASSERT_TRUE(game->apply_history(before_answer).ok());
    // A raise to 90 is three times the 30 bet, counted on this street only, so IP's total adds 90
    // to its earlier 10.
    play(*game, index_of(*game, Action::raise(90)));
    EXPECT_EQ(game->bet_totals, (Totals{40, 100})) << "90 + 40 - 30";
    play(*game, index_of(*game, Action::call()));
    EXPECT_EQ(game->bet_totals, (Totals{100, 100}));
}

// Fresh storage gives each hand an equal share of every action, at the root and after one check.
TEST(Interpreter, FreshStorageGivesUniformStrategies) {
    auto game = set_up_game(Spot{.board = "Qh7h2h"});
    allocate(*game);
    for (int step = 0; step < 2; ++step) {
        const GameTreeNode& node = game->current_node();
        auto strategy = game->current_strategy();
        ASSERT_TRUE(strategy.ok());
        const std::size_t hands = game->private_hands[node.acting_player()].size();
        // The strategy is laid out action by action, with one entry per hand of the acting player
        // in each block.
        ASSERT_EQ(strategy->size(), node.num_actions * hands);
        for (float s : *strategy) EXPECT_EQ(s, 1.0f / node.num_actions);
        play(*game, index_of(*game, Action::check()));
    }
}

TEST(Interpreter, ActionsNarrowWeightsByTheStrategyPlayed) {
    auto game = set_up_game(Spot{.board = "Qh7h2h5c"});
    allocate(*game);
    // Twenty iterations move the strategies away from uniform, so the narrowing is tested with
    // uneven numbers.
    for (std::uint32_t t = 0; t < 20; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    // Expected weights: the initial ones times the strategy of each action
    // taken, read before taking it.
    PerPlayer<std::vector<float>> expected = game->initial_weights;
    const std::vector<Action> line = {Action::check(), Action::bet(50), Action::call()};
    for (Action action : line) {
        // Read before play, since playing moves the cursor to the next node.
        const int player = game->current_node().acting_player();
        const std::size_t a = index_of(*game, action);
        auto strategy = game->current_strategy();
        ASSERT_TRUE(strategy.ok());
        const std::size_t hands = expected[player].size();
        // Only the acting player's weights change: each hand's weight is multiplied by its share
        // of the chosen action, at index a * hands + h.
        for (std::size_t h = 0; h < hands; ++h) expected[player][h] *= (*strategy)[a * hands + h];
        play(*game, a);
    }
    // Exact equality: the game must multiply the same factors in the same order as this loop.
    EXPECT_EQ(game->current_weights, expected);
}

// Oracle for the normalised weights: for each hand, the opponent's weight on
// every card-disjoint hand, summed pair by pair.
PerPlayer<std::vector<double>> pairwise_normalised(const PostFlopGame& game) {
    // Turn and river bits; hands that touch them are dead at this cursor.
    const CardSet dealt = card_mask(game.current_turn) | card_mask(game.current_river);
    PerPlayer<std::vector<double>> out;
    for (int p = 0; p < 2; ++p) {
        const auto& hands = game.private_hands[p];
        const auto& opp = game.private_hands[1 - p];
        out[p].assign(hands.size(), 0.0);
        for (std::size_t h = 0; h < hands.size(); ++h) {
            // A hand blocked by a dealt card keeps a normalised weight of zero.
            if (hand_mask(hands[h]) & dealt) continue;
            double sum = 0.0;
            for (std::size_t j = 0; j < opp.size(); ++j) {
                // Opponent hands sharing a card with the board or with this hand cannot be held at
                // the same time.
                if (hand_mask(opp[j]) & (dealt | hand_mask(hands[h]))) continue;
                sum += game.current_weights[1 - p][j];
            }
            // The hand's own weight times the opponent weight left beside it.
            out[p][h] = game.current_weights[p][h] * sum;
        }
    }
    return out;
}

TEST(Interpreter, NormalisedWeightsMatchPairwiseSums) {
    // Fractional weights and overlapping ranges, so that card removal and the
    // same-hand correction both matter.
    auto game = set_up_game(Spot{.board = "Qh7h2h",
                                 .oop = "AA:0.5,KK,QQ:0.25,AK,KQ:0.75,76s",
                                 .ip = "AA,KK:0.3,AK:0.6,KJs"});
    allocate(*game);
    // A few iterations give uneven strategies, so the narrowed weights differ from the initial
    // ones.
    for (std::uint32_t t = 0; t < 5; ++t) ASSERT_TRUE(solve_iteration(*game, t).ok());
    auto compare = [&](const char* where) {
        // The cache is rebuilt before every comparison; without it the query is refused.
        ASSERT_TRUE(game->refresh_weight_cache().ok());
        auto expected = pairwise_normalised(*game);
        for (int p = 0; p < 2; ++p) {
            auto normalised = game->normalised_weights_at_cursor(p);
            ASSERT_TRUE(normalised.ok()) << normalised.error();
            ASSERT_EQ(normalised->size(), expected[p].size());
            for (std::size_t h = 0; h < expected[p].size(); ++h) {
                // The tolerance is relative, 1e-6 of the expected value plus one, so large sums
                // allow a larger absolute error.
                EXPECT_NEAR((*normalised)[h], expected[p][h],
                            1e-6 * (1.0 + expected[p][h]))
                    << where << ", player " << p << ", hand " << h;
            }
        }
    };
    compare("root");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    play(*game, index_of(*game, Action::call()));
    // An ace turn touches AA, AK and the ace combos in IP's range, so card removal changes many
    // hands.
    play(*game, card_of("Ad"));
    compare("turn");
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    play(*game, card_of("Kc"));
    compare("river");
    EXPECT_TRUE(game->weights_cached);
    play(*game, index_of(*game, Action::check()));
    EXPECT_FALSE(game->weights_cached) << "a move clears the cache";
    EXPECT_EQ(game->normalised_weights_at_cursor(1).error(), kWeightsNotCached)
        << "stale weights are refused";
}

// Oracle for the dealable cards: some pair of card-disjoint hands avoids the
// card and the board.
CardSet dealable_by_pairs(const PostFlopGame& game) {
    // Flop and turn only: the oracle is asked at the turn and river chance nodes, where no river
    // is dealt.
    CardSet board = card_mask(game.current_turn);
    for (Card c : game.card_config.flop) board |= card_mask(c);
    CardSet out = 0;
    for (int c = 0; c < kNumCards; ++c) {
        CardSet used = board | card_mask(static_cast<Card>(c));
        if (board & card_mask(static_cast<Card>(c))) continue;
        for (HoleCards a : game.private_hands[0]) {
            for (HoleCards b : game.private_hands[1]) {
                // A card is dealable once some OOP hand a and IP hand b avoid the board, the card
                // and each other; one such pair is enough.
                if (!(hand_mask(a) & (used | hand_mask(b))) && !(hand_mask(b) & used)) {
                    out |= card_mask(static_cast<Card>(c));
                }
            }
        }
    }
    return out;
}

TEST(Interpreter, DealableCardsNeedAPairOfHandsAvoidingThem) {
    struct Case {
        std::vector<HoleCards> oop, ip;
        std::vector<const char*> not_dealable;  // besides the board
        const char* why;
    };
    // Case two: if As is dealt, AdKd still pairs with QcQd, but Qc or Qd blocks IP's only hand.
    // Case three: Jc blocks JcTc, yet 9c8c still pairs with JdTd.
    const Case cases[] = {
        {{hand_of("As", "Ks")},
         {hand_of("Qc", "Qd")},
         {"As", "Ks", "Qc", "Qd"},
         "single hands block their own cards"},
        {{hand_of("As", "Ks"), hand_of("Ad", "Kd")},
         {hand_of("Qc", "Qd")},
         {"Qc", "Qd"},
         "each OOP hand's cards are avoided by the pair with the other one"},
        {{hand_of("Jc", "Tc"), hand_of("9c", "8c")},
         {hand_of("Jd", "Td"), hand_of("9d", "8d")},
         {},
         "every card leaves a pair"},
    };
    for (const Case& c : cases) {
        CardConfig cards;
        cards.flop = {card_of("Qh"), card_of("7h"), card_of("2c")};
        Range oop, ip;
        // Ranges are built by hand at weight 1, so only the listed combos are in play.
        for (HoleCards h : c.oop) oop.weights[card_pair_index(h.first, h.second)] = 1.0f;
        for (HoleCards h : c.ip) ip.weights[card_pair_index(h.first, h.second)] = 1.0f;
        cards.range = {oop, ip};
        auto game = game_of(cards, tree_config_of(Spot{.board = "Qh7h2c"}));
        allocate(*game);
        play(*game, index_of(*game, Action::check()));
        play(*game, index_of(*game, Action::check()));
        // All 52 card bits except the three flop cards, then less the cards the case lists.
        CardSet expected =
            ((CardSet{1} << kNumCards) - 1) &
            ~(card_mask(card_of("Qh")) | card_mask(card_of("7h")) | card_mask(card_of("2c")));
        for (const char* card : c.not_dealable) expected &= ~card_mask(card_of(card));
        EXPECT_EQ(*game->dealable_cards(), expected) << c.why;
        EXPECT_EQ(*game->dealable_cards(), dealable_by_pairs(*game)) << c.why;
        // And on the river, with the turn on the board.
        for (int turn = 0; turn < kNumCards; ++turn) {
            if (!(expected & card_mask(static_cast<Card>(turn)))) continue;
            play(*game, static_cast<std::uint64_t>(turn));
            play(*game, index_of(*game, Action::check()));
            play(*game, index_of(*game, Action::check()));
            EXPECT_EQ(*game->dealable_cards(), dealable_by_pairs(*game))
                << c.why << ", turn " << turn;
            break;
        }
    }
}

// After a line through a non-canonical turn, a bet and a cache refresh, return_to_root must clear
// all of that state.
TEST(Interpreter, ReturnToRootForgetsTheLine) {
    auto game = set_up_game(Spot{.board = "Qh7h2h"});
    allocate(*game);
    play(*game, index_of(*game, Action::check()));
    play(*game, index_of(*game, Action::check()));
    // Ks is folded onto clubs on this flop, so the swap fields are set before the reset.
    play(*game, card_of("Ks"));
    play(*game, index_of_kind(*game, ActionKind::Bet));
    ASSERT_TRUE(game->refresh_weight_cache().ok());
    ASSERT_TRUE(game->return_to_root().ok());
    EXPECT_TRUE(game->action_history.empty());
    EXPECT_TRUE(game->node_history.empty());
    // The cursor's node is the root itself, compared by address.
    EXPECT_EQ(&game->current_node(), &game->nodes[0]);
    EXPECT_FALSE(game->weights_cached);
    EXPECT_FALSE(game->turn_swap || game->turn_swapped_suits || game->river_swap);
    EXPECT_EQ(game->current_turn, kNotDealt);
    EXPECT_EQ(game->current_river, kNotDealt);
    EXPECT_EQ(game->bet_totals, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(game->current_weights, game->initial_weights);
}

}  // namespace
}  // namespace quillet
