#pragma once
// PostFlopGame: one two-player post-flop spot turned into everything the solve
// needs: the players' possible hands, the per-board hand tables, the node
// arena, the value storages, the bunching lists, the ICM values and the state
// of the result interpreter.
//
// The game is a record that owns all its lists; the engine's operations on it
// live beside the concept they belong to (set-up and storage here, the arena
// in node.cpp, payoffs, solve and interpreter in their own files).
//
// Life cycle (`state`): 1 never set up; 0 a set-up has begun and not finished,
// or failed; 2 set up (hands, tables, arena; no storage); 3 storage allocated;
// 4 solved. States 0 and 1 answer "Game is not successfully initialized" to
// every operation that needs a game.
//
// Invariants once set up: `private_hands[p]` and `initial_weights[p]` have the
// same length H_p (<= 1,326); every per-hand vector of player p has H_p
// entries; the arena is laid out as node.hpp describes; in state 3 and 4 each
// node's storage offsets name its own slice and the slices tile the storages.
// Nodes keep offsets, not addresses, so a game may be moved.
//
// Cost: set-up is dominated by the hand tables (hand_tables.hpp) and
// the arena (one pass over the game tree); allocation is one zero-filled
// allocation per storage whose pages the system supplies lazily.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillet/src/action.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/icm_values.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/hand_tables.hpp"
#include "quillet/src/icm.hpp"
#include "quillet/src/isomorphism.hpp"
#include "quillet/src/range.hpp"
#include "quillet/src/result.hpp"

namespace quillet {

inline constexpr const char* kGameNotInitialized = "Game is not successfully initialized";

enum class GameState : std::uint8_t {
    Unfinished = 0,  // set-up begun and not finished, or failed
    New = 1,         // never set up
    SetUp = 2,
    Allocated = 3,
    Solved = 4,
};

// The ranges and the board of a game; turn and river are kNotDealt when the
// board does not fix them.
struct CardConfig {
    std::array<Range, 2> range;  // OOP, IP
    std::array<Card, 3> flop{kNotDealt, kNotDealt, kNotDealt};
    Card turn = kNotDealt;
    Card river = kNotDealt;
};

// The error of a refused allocation of `bytes`: the game's memory, its node
// arena and its storages, all report a refusal alike.
Error allocation_failure(std::uint64_t bytes);

// A block of zero-filled bytes, 16-byte aligned. Large blocks come straight
// from the system as untouched pages, so zeroing costs nothing up front.
class ZeroedBytes {
  public:
    ZeroedBytes() = default;
    ZeroedBytes(ZeroedBytes&& other) noexcept;
    ZeroedBytes& operator=(ZeroedBytes&& other) noexcept;
    ~ZeroedBytes();

    // n zero bytes, or an error naming the refused size.
    static Result<ZeroedBytes> allocate(std::size_t n);

    std::byte* data() { return data_; }
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// A node's table of n entries at `start` (one of its storage slices), read
// as the storage's value type.
template <class T>
std::span<T> table_at(std::byte* start, std::size_t n) {
    return {reinterpret_cast<T*>(start), n};
}

template <class T>
std::span<const T> table_at(const std::byte* start, std::size_t n) {
    return {reinterpret_cast<const T*>(start), n};
}

// The two figures of the memory estimate, in bytes.
struct MemoryUsage {
    std::uint64_t uncompressed;
    std::uint64_t compressed;
};

template <class T>
using PerPlayer = std::array<T, 2>;

// Each player's share of the starting pot, OOP's then IP's: half each, and
// the odd chip of an odd pot to OOP, the first to act after the button, who
// would take it in a split pot. The shares add up to the pot, so a terminal
// that moves the loser's share to the winner keeps the sum of the stacks.
std::array<std::int32_t, 2> icm_pot_shares(std::int32_t starting_pot);
// Each player's tournament stack at the root: its ICM stack plus its share of
// the starting pot.
std::array<std::int32_t, 2> icm_start_stacks_of(const ActionTreeConfig& config);
// The other players' stacks and both start stacks, ascending: the list whose
// ICM values the game keeps.
std::vector<std::int32_t> icm_sorted_stacks(const ActionTreeConfig& config);

// The regret walk's record of which worker walked which children (solve/solver.cpp).
struct WalkAffinity;
struct WalkAffinityDeleter {
    void operator()(WalkAffinity* affinity) const;
};

struct PostFlopGame {
    // ---- Configuration, copied in by set_up.
    CardConfig card_config;
    ActionTreeConfig tree_config;
    std::vector<Line> added_lines;
    std::vector<Line> removed_lines;
    BettingNode action_root;

    // ---- Derived from the configuration.
    double total_combo_weight = 0.0;
    PerPlayer<std::vector<float>> initial_weights;
    PerPlayer<std::vector<HoleCards>> private_hands;
    PlayerPositions opponent_position;
    PlayerPositions hands_unblocked_flop;
    std::vector<PlayerPositions> hands_unblocked_turn;   // by turn card
    std::vector<PlayerPositions> hands_unblocked_river;  // by card_pair_index(turn, river)
    std::vector<PerPlayer<std::vector<StrengthRecord>>> showdown_order;
    std::vector<std::uint8_t> turn_iso_refs;
    std::vector<Card> turn_iso_cards;
    std::array<std::vector<std::uint8_t>, kNumCards> river_iso_refs;  // by turn card
    std::array<std::vector<Card>, 4> river_iso_cards;                 // by turn suit
    std::array<PlayerSwapLists, 4> turn_suit_swaps;
    std::array<std::array<PlayerSwapLists, 4>, 4> river_suit_swaps;

    // ---- Bunching effect; all empty or zero while it is off.
    std::uint64_t bunching_dead_cards = 0;
    double bunching_combo_total = 0.0;
    std::vector<float> bunching_values;
    std::vector<PerPlayer<std::vector<std::uint16_t>>> bunching_strengths;
    PerPlayer<std::vector<std::uint64_t>> bunching_flop_offsets;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> bunching_turn_offsets;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> bunching_river_offsets;
    PerPlayer<std::vector<std::uint64_t>> bunching_flop_equity_offsets;
    PerPlayer<std::vector<std::vector<std::uint64_t>>> bunching_turn_equity_offsets;

    // ---- Sizes, filled with the arena.
    std::array<std::uint64_t, 3> node_counts{};  // flop, turn, river nodes
    std::uint64_t storage_elements = 0;          // values in storage1, and in storage2
    std::uint64_t storage3_elements = 0;
    std::uint64_t chance_elements = 0;
    std::uint64_t misc_memory = 0;  // bytes besides the storages

    // ---- Arena and storages.
    std::vector<GameTreeNode> nodes;
    ZeroedBytes storage1;  // accumulated strategy
    ZeroedBytes storage2;  // regrets; after finalisation the action values
    ZeroedBytes storage3;  // IP's values at street roots
    ZeroedBytes chance_storage;
    std::vector<float> storage3_scales;  // one per street root

    // ---- Solve: which worker walked which children of each flop and turn
    // node in the last regret walk, so that the next one hands them back to
    // it (solve/solver.cpp). Steers only where work runs; made by the first walk.
    std::unique_ptr<WalkAffinity, WalkAffinityDeleter> walk_affinity;

    // ---- Interpreter.
    std::vector<std::uint64_t> action_history;
    std::vector<std::uint64_t> node_history;  // arena positions; the root when empty
    std::array<std::int32_t, 2> bet_totals{};
    PerPlayer<std::vector<float>> current_weights;
    PerPlayer<std::vector<float>> normalised_weights;
    PerPlayer<std::vector<float>> value_cache;
    bool weights_cached = false;
    Card current_turn = 0;
    Card current_river = 0;
    std::optional<std::uint8_t> turn_swap;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> turn_swapped_suits;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> river_swap;

    // ---- ICM, read by the payoffs.
    bool icm_enabled = false;
    std::array<double, 2> icm_stack_values{};
    std::array<std::int32_t, 2> icm_start_stacks{};
    // The prizes the players in the spot can still win: the largest payouts,
    // one place per player. A tournament's full list may pay thousands of
    // places, and every payoff looks its values up by these.
    std::vector<std::int32_t> icm_reachable_payouts;
    // The values of every terminal's stacks, filled before the first walk.
    IcmValueTable icm_values;
    std::int32_t icm_total_payout = 0;
    std::int32_t icm_effective_stack = 0;
    // All chips in play (the other stacks and both start stacks) over the
    // prize money they still contest (icm_contested_prizes): the tournament's
    // chips per payout unit; 0 when nothing is contested, as every ICM payoff
    // is then 0.
    double icm_chips_per_payout_unit = 1.0;

    // Chips that one unit of the terminal payoffs is worth: the ICM payoffs
    // are changes of tournament equity, in payout units; the others (and the
    // bunching payoffs, which take no ICM) are chips. What the interpreter
    // reports as chips is converted at this one rate.
    double chips_per_payoff_unit() const { return pays_icm() ? icm_chips_per_payout_unit : 1.0; }
    // Whether the terminal payoffs are ICM values (the bunching payoffs take none).
    bool pays_icm() const { return icm_enabled && bunching_dead_cards == 0; }

    // ---- Status.
    GameState state = GameState::New;
    Street storage_street = Street::Flop;  // deepest street the storages hold
    bool compression_enabled = false;      // 16-bit values in every storage

    bool is_set_up() const { return state >= GameState::SetUp; }

    // ---- Set-up. Blocking; the caller holds the game exclusively.

    // The whole set-up from the ranges, board and a built tree (lines applied):
    // state 0, copy, card check, hand tables, arena, state 2 with the
    // interpreter at the root, bunching off, ICM values. An error leaves state 0.
    Result<void> set_up(const CardConfig& cards, const ActionTree& tree);

    // Checks the board and ranges against tree_config, in the order of their
    // messages; builds the private hands and total_combo_weight.
    Result<void> check_card_config();
    // Both players' hands and weights that the ranges allow on the fixed cards.
    void build_private_hands();
    // Fills the per-board hand tables and the isomorphism tables.
    void build_hand_tables();
    // Builds the arena from action_root (node.cpp); "Too many nodes" when it
    // would hold 2^32 nodes or more.
    Result<void> init_node_arena();
    // Turns the bunching effect off and returns to the root.
    Result<void> reset_bunching_effect();

    // ---- Storage. Blocking.

    // Gives the storages 2-byte (compressed) or 4-byte values, all zero, and
    // moves to state 3. A no-op in state 3 with the same width. When the
    // system refuses the memory the game is left set up without storage
    // (state 2) and the error names the refused size.
    Result<void> allocate_memory(bool enable_compression);

    // Bytes the game needs with 4-byte and with 2-byte values.
    Result<MemoryUsage> memory_usage() const;

    // The start of a node's slice: storage1 (chance_storage at a chance
    // node), storage2, storage3. Valid in states 3 and 4.
    std::byte* storage1_ptr(const GameTreeNode& node);
    std::byte* storage2_ptr(const GameTreeNode& node) {
        return storage2.data() + node.storage1_offset;
    }
    std::byte* storage3_ptr(const GameTreeNode& node) {
        return storage3.data() + node.storage3_index * storage3_slice_bytes();
    }
    const std::byte* storage1_ptr(const GameTreeNode& node) const;
    const std::byte* storage2_ptr(const GameTreeNode& node) const {
        return storage2.data() + node.storage1_offset;
    }
    const std::byte* storage3_ptr(const GameTreeNode& node) const {
        return storage3.data() + node.storage3_index * storage3_slice_bytes();
    }
    // The scale of a street root's storage3 slice.
    float& scale3(const GameTreeNode& node) { return storage3_scales[node.storage3_index]; }
    float scale3(const GameTreeNode& node) const { return storage3_scales[node.storage3_index]; }
    // Every storage3 slice holds IP's values, one slice per street root.
    std::size_t storage3_slice_bytes() const {
        return (compression_enabled ? 2 : 4) * private_hands[kPlayerIp].size();
    }
    std::uint64_t storage3_slices() const {
        std::size_t ip_hands = private_hands[kPlayerIp].size();
        return ip_hands == 0 ? 0 : storage3_elements / ip_hands;
    }

    // ---- Interpreter (game/interpreter.hpp describes the cursor, the two
    // suit arrangements and what each query needs). Blocking and cheap; the
    // caller holds the game exclusively. Per-hand answers are in the real
    // arrangement, in the order of the player's private_hands.

    // Back to the root with the initial weights, less the hands that the
    // dealt cards exclude. Needs state 2.
    Result<void> return_to_root();
    // return_to_root, then play_action with each index; on a failure the
    // cursor stays where the indices before it led.
    Result<void> apply_history(std::span<const std::uint64_t> history);
    // Takes an action (its position among current_actions) or deals a card
    // (its byte; all ones deals the lowest dealable card). Needs state 3. A
    // failure changes nothing.
    Result<void> play_action(std::uint64_t index);

    // The node at the cursor; valid from state 2.
    const GameTreeNode& current_node() const;
    // Terminal, or both players all in: no actions and no cards.
    bool is_closed(const GameTreeNode& node) const;
    // The actions of the current node (canonical cards at a chance node);
    // none at a closed node. Needs state 2.
    Result<std::vector<Action>> current_actions() const;
    // The cards that can come at the current node when it is an open chance
    // node, else 0. Needs state 2.
    Result<CardSet> dealable_cards() const;
    // The average strategy of the player to act, actions x hands. Needs
    // state 3; a uniform strategy where nothing has been accumulated.
    Result<std::vector<float>> current_strategy() const;

    // The pot before the tree's first action, in chips.
    std::int32_t starting_pot() const { return tree_config.starting_pot; }
    // [OOP, IP] chips put in on the way to the cursor; [0, 0] before a set-up.
    std::array<std::int32_t, 2> bets_at_cursor() const { return bet_totals; }
    // The number of `player`'s private hands: the length of every per-hand
    // answer.
    std::size_t num_hands(int player) const { return private_hands[player].size(); }
    // Each hand's weight at the cursor: its initial weight times the strategy
    // of every action the player took, 0 where the dealt cards exclude it.
    // Needs state 2.
    std::span<const float> weights_at_cursor(int player) const { return current_weights[player]; }

    // Computes both players' normalised weights at the cursor unless they are
    // cached; equity and values need it. Needs state 2.
    Result<void> refresh_weight_cache();
    // Each hand's weight at the cursor times the opponent's weight on the
    // hands it can meet (with the bunching effect, as the bunching lists
    // weigh them): what a per-hand average over the range weighs by. Needs
    // the weight cache.
    Result<std::span<const float>> normalised_weights_at_cursor(int player) const;
    // Each hand's equity against the opponent's current range (game/hand_values.hpp).
    // Needs state 2 and the weight cache.
    Result<std::vector<float>> hand_equity(int player) const;
    // Each hand's expected value in chips (ICM payoffs converted at
    // chips_per_payoff_unit), per action (actions x hands) at the player's
    // own open node, else one per hand. Needs state 4 and the cache.
    Result<std::vector<float>> action_expected_values(int player) const;
    // Each hand's expected value in chips. Needs state 4 and the cache.
    Result<std::vector<float>> hand_expected_values(int player) const;

  private:
    void compute_misc_memory();
    void set_up_icm();
};

}  // namespace quillet
