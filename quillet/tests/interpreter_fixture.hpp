#pragma once
// Games for the interpreter's tests: allocated, solved and finalised spots,
// ranges of single hands and their card sets, and moves that fail the test
// when refused.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "quillet/src/game/base.hpp"
#include "quillet/src/solve/finalize.hpp"
#include "quillet/src/solve/solver.hpp"
#include "quillet/tests/game_fixture.hpp"

namespace quillet::testing {

inline Card card_of(const char* text) {
    auto card = card_from_string(text);
    EXPECT_TRUE(card.ok()) << text;
    return *card;
}

inline HoleCards hand_of(const char* a, const char* b) {
    Card x = card_of(a), y = card_of(b);
    return x < y ? HoleCards{x, y} : HoleCards{y, x};
}

// The two cards of a hand as a set.
inline CardSet hand_mask(HoleCards h) {
    return card_mask(h.first) | card_mask(h.second);
}

// A range holding exactly the given hands, each at weight 1.
inline Range range_of(std::initializer_list<HoleCards> hands) {
    Range range;
    for (HoleCards h : hands) range.weights[card_pair_index(h.first, h.second)] = 1.0f;
    return range;
}

inline std::unique_ptr<PostFlopGame> game_of(const CardConfig& cards,
                                             const ActionTreeConfig& config) {
    auto tree = ActionTree::create(config);
    EXPECT_TRUE(tree.ok());
    auto game = std::make_unique<PostFlopGame>();
    auto result = game->set_up(cards, *tree);
    EXPECT_TRUE(result.ok()) << result.error();
    return game;
}

inline void allocate(PostFlopGame& game, bool compress = false) {
    auto allocated = game.allocate_memory(compress);
    ASSERT_TRUE(allocated.ok()) << allocated.error();
}

// Solves `iterations` iterations from a set-up game and finalises it.
inline void solve_and_finalize(PostFlopGame& game, int iterations, bool compress = false) {
    allocate(game, compress);
    for (int t = 0; t < iterations; ++t) {
        auto step = solve_iteration(game, static_cast<std::uint32_t>(t));
        ASSERT_TRUE(step.ok()) << step.error();
    }
    auto finalized = finalize(game);
    ASSERT_TRUE(finalized.ok()) << finalized.error();
}

inline void play(PostFlopGame& game, std::uint64_t index) {
    auto played = game.play_action(index);
    ASSERT_TRUE(played.ok()) << played.error() << " playing " << index;
}

// The position of `action` among the current node's actions.
inline std::uint64_t index_of(const PostFlopGame& game, Action action) {
    auto actions = game.current_actions();
    EXPECT_TRUE(actions.ok());
    for (std::size_t i = 0; i < actions->size(); ++i) {
        if ((*actions)[i] == action) return i;
    }
    ADD_FAILURE() << "no action " << to_string(action);
    return 0;
}

inline std::uint64_t index_of_kind(const PostFlopGame& game, ActionKind kind) {
    auto actions = game.current_actions();
    EXPECT_TRUE(actions.ok());
    for (std::size_t i = 0; i < actions->size(); ++i) {
        if ((*actions)[i].kind() == kind) return i;
    }
    ADD_FAILURE() << "no action of kind " << static_cast<int>(kind);
    return 0;
}

}  // namespace quillet::testing
