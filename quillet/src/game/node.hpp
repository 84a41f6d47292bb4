#pragma once
// GameTreeNode: one node of the game's node arena.
//
// The betting tree describes one street at a time; the game tree repeats its
// turn part once for every turn card that can come and its river part once for
// every river card after every turn card, leaving out the cards that suit
// isomorphism makes redundant. The game keeps that tree as one flat array of
// equal-sized nodes, street by street:
//
//   [flop nodes: 0 .. F) [turn nodes: F .. F+T) [river nodes: F+T .. F+T+R)
//
// A node belongs to the street of its board: a chance node that deals the turn
// is a flop node, the nodes below it are turn nodes. The root is position 0.
// The children of a node are the `num_actions` consecutive nodes starting at
// its own position + `children_offset`, in action order (card order at a
// chance node, canonical cards only), all in the block of the children's
// street; a street's nodes follow the depth-first order of their parents'
// blocks. Nodes are reached by position arithmetic only, so sibling subtrees
// can be handed to different workers.
//
// Storage: a player node's tables are `num_storage` = actions x hands values of
// storage1 and storage2 (action-major) and `num_storage3` values of storage3;
// a chance node's are `num_storage` values of chance_storage. The offsets are
// byte offsets and slice positions in the game's storages, set by
// allocate_memory; the game turns them into addresses (storage1_ptr and
// friends), so moving the game moves nothing that a node refers to.

#include <cstdint>

#include "quillet/src/action.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/card.hpp"

namespace quillet {

struct GameTreeNode {
    Action prev_action;       // from the parent; None at the root
    std::uint8_t player = 0;  // the betting tree's player byte
    Card turn = kNotDealt;    // on this node's board
    Card river = kNotDealt;
    std::int32_t amount = 0;  // chips each player has put in
    std::uint32_t children_offset = 0;
    std::uint16_t num_actions = 0;
    std::uint16_t num_storage3 = 0;
    std::uint32_t num_storage = 0;
    float scale1 = 0.0f;  // scales of the compressed slices
    float scale2 = 0.0f;
    // Street roots before this node in the arena: the position of its
    // storage3 slice, and of that slice's scale (the game keeps both, as
    // street roots are few and the nodes many).
    std::uint32_t storage3_index = 0;
    // Into storage1 and storage2 (the two share their layout), or into
    // chance_storage at a chance node.
    std::uint64_t storage1_offset = 0;

    bool is_terminal() const { return player & kPlayerTerminalFlag; }
    bool is_chance() const { return player & kPlayerChanceFlag; }
    // The player to act (or, at a fold, the player who folded).
    int acting_player() const { return player & kPlayerMask; }

    // Child k; nodes live in one array, so the child is a fixed step away.
    const GameTreeNode& child(std::size_t k) const { return this[children_offset + k]; }
    GameTreeNode& child(std::size_t k) { return this[children_offset + k]; }
};

// A flop game has hundreds of thousands of nodes: each byte here is a
// fraction of a megabyte of the game's memory besides its storages.
static_assert(sizeof(GameTreeNode) == 48);

}  // namespace quillet
