#pragma once
// ActionTree: the betting tree of a spot, built from its configuration.
//
// For every decision point of the hand the tree lists the actions the player
// may take (fold, check, call, bets, raises and all-in with street amounts) and
// where a street closes, a chance node with a single child standing for every
// card that can come: the tree describes one street at a time, and the game
// repeats the later streets once per dealt card when it builds its arena.
//
// Invariants of every node: `actions` is sorted ascending and free of
// duplicates, `children[i]` is the node reached by `actions[i]`; a chance node
// has exactly one action, Chance(0), and one child; a terminal node has none.
// Bet and raise amounts lie in [minimum raise, all-in), an all-in carries the
// all-in amount, and a player facing an all-in may only fold or call.
//
// Cost: the whole tree is built eagerly at creation, in time and memory
// linear in its node count (56 bytes a node plus its lists); an edit walks one
// line and builds only the new subtree. Lines can be long: raises that grow by
// a chip or two over a deep stack (a «1c» raise, or «1.0001x» after a one-chip
// bet) make lines as long as the stack, and trees that grow with its cube.
// The whole tree, the subtrees of its added lines included, holds at most
// kMaxBuildNodes nodes and no line deeper than kMaxLineDepth; larger trees are
// refused before a node is built. A subtree depends only on its root's fields
// and the build state there, and trees that grow fast repeat the same
// subtrees many times over, so the count before the build visits each
// distinct subtree once: a walk over the distinct states (a hash-map entry of
// about 100 bytes each) that ends as soon as the tree is known to be too
// large. The build and the editor's walks keep stacks of their own, since
// the editor runs on the window's thread; the game's walks recurse along a
// line, on threads whose stacks are sized for kMaxLineDepth (walk_stack.hpp);
// counting, copying and freeing a tree recurse too, at a few dozen bytes a
// level (a few hundred under AddressSanitizer).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillet/src/action.hpp"
#include "quillet/src/bet_size.hpp"
#include "quillet/src/result.hpp"

namespace quillet {

// Everything the tree and the game are built from; copied whole.
struct ActionTreeConfig {
    Street initial_state = Street::Flop;  // street of the root (by board length)
    std::int32_t starting_pot = 1;        // chips in the pot at the root, > 0
    std::int32_t effective_stack = 1;     // chips behind each player at the root, > 0
    double rake_rate = 0.0;               // share of the pot raked, 0..1
    double rake_cap = 0.0;                // largest rake in chips, >= 0
    // Per street: OOP's sizes, then IP's.
    std::array<StreetBetSizes, 2> flop_bet_sizes;
    std::array<StreetBetSizes, 2> turn_bet_sizes;
    std::array<StreetBetSizes, 2> river_bet_sizes;
    // When present, OOP's first bet sizes on the street after OOP called the
    // last bet of the previous street (a "donk" bet).
    std::optional<std::vector<BetSizeSpec>> turn_donk_sizes;
    std::optional<std::vector<BetSizeSpec>> river_donk_sizes;
    // All-in is added where it is at most this share of the pot after a call.
    double add_allin_threshold = 0.0;
    // A bet becomes all-in when the chips left behind would be at most this
    // share of the pot after it is called.
    double force_allin_threshold = 0.0;
    // Bets whose pots after a call lie within a factor 1 + this are merged.
    double merging_threshold = 0.0;
    // Tournament payoffs: the payouts, the other players' stacks and the two
    // players' stacks without their share of the starting pot.
    bool using_icm = false;
    std::vector<std::int32_t> icm_payouts;
    std::vector<std::int32_t> icm_stacks;
    std::int32_t oop_icm_stack = 0;
    std::int32_t ip_icm_stack = 0;
};

// The `player` byte of a node, shared with the game's arena: bits 0-1 the player
// to act, bit 2 chance, bit 3 terminal; bits 3 and 4 together mark a fold, the
// low bits then naming the player who folded.
inline constexpr std::uint8_t kPlayerOop = 0;
inline constexpr std::uint8_t kPlayerIp = 1;
inline constexpr std::uint8_t kPlayerMask = 3;
inline constexpr std::uint8_t kPlayerChanceFlag = 4;
inline constexpr std::uint8_t kPlayerTerminalFlag = 8;
inline constexpr std::uint8_t kPlayerFoldFlag = 0x18;
// Low bits of a chance node that follows another chance node after an all-in:
// nobody closed its street, so the game keeps no values there.
inline constexpr std::uint8_t kPlayerNobody = 2;

struct BettingNode {
    std::vector<Action> actions;        // sorted ascending, no duplicates
    std::vector<BettingNode> children;  // one per action, same order
    // Chips each player has put in over the whole hand, as far as both have
    // matched (an uncalled bet is not counted).
    std::int32_t amount = 0;
    std::uint8_t player = kPlayerOop;
    Street board_state = Street::Flop;

    bool is_terminal() const { return player & kPlayerTerminalFlag; }
    bool is_chance() const { return player & kPlayerChanceFlag; }
    // The player to act at a decision node, or who folded at a fold terminal.
    int acting_player() const { return player & kPlayerMask; }
};

inline constexpr std::size_t kMaxBuildNodes = 1'000'000;
// Every node of a line that goes on after a bet has a fold and a call beside
// it, so the node budget alone would allow lines of about 333,000 nodes (a
// river of one-chip raises over a 333,000-chip stack); the stack such a walk
// needs (walk_stack.hpp) is what this smaller limit spares. The deepest tree
// it accepts: a river where both players bet and raise one chip at a time
// over a stack of 9,998 chips (60,000 nodes).
inline constexpr int kMaxLineDepth = 10'000;

// A line: the actions from the root, one per decision node passed; chance
// nodes are passed through without an entry.
using Line = std::vector<Action>;

// What the construction carries from a node to its children.
struct TreeBuildState {
    std::array<std::int32_t, 2> stack{};  // chips behind each player
    Action prev_action;
    int num_bets = 0;           // bets and raises made on this street
    std::int32_t last_bet = 0;  // street amount of the last bet or raise, 0 when none
    bool all_in = false;        // someone is all-in
    bool oop_called = false;    // the last street ended with OOP calling

    bool operator==(const TreeBuildState&) const = default;
};

// The state at a child of a decision node of `player` reached by `action`, or
// of a chance node reached by Chance.
TreeBuildState next_build_state(const TreeBuildState& state, int player, Action action);

// Search by halving in a sorted action list.
struct ActionSearch {
    std::size_t index;  // the action's position, or where it would be inserted
    bool found;
};
ActionSearch find_action(const std::vector<Action>& actions, Action action);

// Besides the nodes the tree keeps the edits made to it, so that a saved
// configuration reloads to the same tree: rebuilding from the configuration,
// adding every added line and then removing every removed line gives back an
// identical tree. The history is the tree editor's current line.
class ActionTree {
  public:
    // Validates the configuration, counts the tree and, when it is within the
    // limits, builds it.
    static Result<ActionTree> create(const ActionTreeConfig& config);
    // The nodes create() would build for `config`, counted without building
    // them, so that a tree far over the limits is refused at once. Fails as
    // create() does: an invalid configuration, or more than `limit` nodes or a
    // line deeper than kMaxLineDepth.
    static Result<std::size_t> nodes_to_build(const ActionTreeConfig& config,
                                              std::size_t limit = kMaxBuildNodes);

    const ActionTreeConfig& config() const { return config_; }
    const BettingNode& root() const { return root_; }
    // Lines whose last action was added and is not one of the configured sizes.
    const std::vector<Line>& added_lines() const { return added_lines_; }
    // Lines whose last action was removed with its subtree.
    const std::vector<Line>& removed_lines() const { return removed_lines_; }
    const Line& history() const { return history_; }
    // Nodes in the tree, chance and terminal nodes included.
    std::size_t node_count() const { return node_count_; }

    // Adds the last action of `line`, a bet, raise or all-in, with the subtree
    // the configuration gives it; re-adding a removed line restores it
    // unchecked. A bet or raise of the whole stack is stored as all-in. On
    // error nothing changes.
    Result<void> add_line(const Line& line);
    // Removes the last action of `line` and its subtree, dropping the recorded
    // edits below it and moving the history back out of it. On error nothing
    // changes.
    Result<void> remove_line(const Line& line);

    // The node the history leads to; may be a chance node.
    const BettingNode& current_node() const;
    // Appends `action` to the history when the current node (chance nodes
    // passed) offers it.
    Result<void> play_action(Action action);
    void back_to_root() { history_.clear(); }

    // Chips each player has put in along an existing line, the pot not counted.
    std::array<std::int32_t, 2> total_bet_amounts(const Line& line) const;
    // The lines ending at a non-terminal node left without actions.
    std::vector<Line> invalid_terminal_lines() const;
    // Adds the nodes of the subtree to counts[street], street being the
    // street index of `node` relative to the root (0..2); a chance node's child
    // counts in the next street. The game sizes its node arena from these.
    static void count_nodes(const BettingNode& node, int street,
                            std::array<std::uint64_t, 3>& counts);

  private:
    explicit ActionTree(const ActionTreeConfig& config);

    // A decision node at the end of a walk, with the state the builder had there.
    struct LinePosition {
        BettingNode* node;
        TreeBuildState state;
        int depth = 0;  // nodes passed from the root
    };

    // What one build may still create.
    struct BuildBudget {
        std::size_t nodes_left = kMaxBuildNodes;
    };
    // Builds the subtree below `node`, which lies `depth` nodes below the
    // root; false when the budget ran out or a line grew deeper than
    // kMaxLineDepth (the subtree is then incomplete and must be discarded).
    static bool build_subtree(const ActionTreeConfig& config, BettingNode& node,
                              const TreeBuildState& state, BuildBudget& budget, int depth);
    // What build_subtree would build, without building it: the nodes of the
    // subtree, or nothing when they are more than `limit` or a line would go
    // deeper than kMaxLineDepth. Stops as soon as it knows.
    static std::optional<std::size_t> count_subtree(const ActionTreeConfig& config,
                                                    const BettingNode& node,
                                                    const TreeBuildState& state, int depth,
                                                    std::size_t limit);
    static Error too_large_error(std::size_t limit);
    // Walks `prefix` from the root and then past chance nodes.
    Result<LinePosition> walk_line(std::span<const Action> prefix);
    // Inserts `action` and its built subtree at a decision node.
    static Result<void> insert_action(const ActionTreeConfig& config, const LinePosition& at,
                                      Action action, bool skip_amount_checks, BuildBudget& budget);

    ActionTreeConfig config_;
    BettingNode root_;
    std::size_t node_count_ = 0;
    std::vector<Line> added_lines_;
    std::vector<Line> removed_lines_;
    Line history_;
};

}  // namespace quillet
