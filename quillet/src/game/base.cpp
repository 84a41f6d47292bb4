/*
 * Implements PostFlopGame's set-up and storage. set_up moves the game to Unfinished and copies the
 * configs. It then checks the board and ranges in a fixed order with user-facing messages, builds
 * the private hands and hand tables and the node arena, and sizes the per-hand vectors. Finally it
 * resets the bunching data and derives the ICM stacks and rate. allocate_memory requires a set-up
 * game. It zero-allocates the strategy, value and chance storages with calloc and gives each node
 * its byte offset, moving the state to Allocated. memory_usage and compute_misc_memory estimate
 * sizes without allocating.
 */
#include "quillet/src/game/base.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>

namespace quillet {

// ---------------------------------------------------------------------------
// ZeroedBytes

ZeroedBytes::ZeroedBytes(ZeroedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedBytes& ZeroedBytes::operator=(ZeroedBytes&& other) noexcept {
    // The current buffer is freed before taking over the other's, and `other` is left null with
    // size 0, so its destructor frees nothing.
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ZeroedBytes::~ZeroedBytes() {
    // free(nullptr) does nothing, so moved-from and empty objects need no check.
    std::free(data_);
}

Error allocation_failure(std::uint64_t bytes) {
    return fail("Memory allocation failed: " + std::to_string(bytes) + " bytes");
}

Result<ZeroedBytes> ZeroedBytes::allocate(std::size_t n) {
    ZeroedBytes bytes;
    // A zero-byte request returns the empty object without calling calloc, whose result for size 0
    // may or may not be null.
    if (n == 0) return bytes;
    // calloc maps large blocks fresh from the system: the pages read as zero
    // and are only backed once the solve writes them.
    bytes.data_ = static_cast<std::byte*>(std::calloc(n, 1));
    if (bytes.data_ == nullptr) {
        return allocation_failure(n);
    }
    bytes.size_ = n;
    return bytes;
}

// ---------------------------------------------------------------------------
// Card configuration

namespace {

std::string flop_text(const std::array<Card, 3>& flop) {
    return "[" + std::to_string(flop[0]) + ", " + std::to_string(flop[1]) + ", " +
           std::to_string(flop[2]) + "]";
}

Street board_street(const CardConfig& cards) {
    // The street follows from the card count: the flop plus a dealt turn and no river gives 4.
    return quillet::board_street(3 + (cards.turn != kNotDealt) + (cards.river != kNotDealt));
}

bool all_zero(const Range& range) {
    for (float w : range.weights) {
        if (w != 0.0f) return false;
    }
    return true;
}

bool any_invalid(const Range& range) {
    for (float w : range.weights) {
        // Writing the test as "not in range" makes NaN invalid as well as values below 0 or above
        // 1.
        if (!(w >= 0.0f && w <= 1.0f)) return true;  // NaN fails both
    }
    return false;
}

// Sum over card-disjoint pairs of hands of the products of their weights.
double combo_weight(const PerPlayer<std::vector<HoleCards>>& hands,
                    const PerPlayer<std::vector<float>>& weights) {
    double total = 0.0;
    // Quadratic in the hand counts: at most 1,326 x 1,326 pair checks.
    for (std::size_t i = 0; i < hands[0].size(); ++i) {
        CardSet oop = card_mask(hands[0][i].first) | card_mask(hands[0][i].second);
        for (std::size_t j = 0; j < hands[1].size(); ++j) {
            CardSet ip = card_mask(hands[1][j].first) | card_mask(hands[1][j].second);
            // Only card-disjoint pairs count: weights 0.5 and 0.4 on disjoint hands add 0.2, and
            // overlapping hands add nothing.
            if ((oop & ip) == 0) {
                total += static_cast<double>(weights[0][i]) * static_cast<double>(weights[1][j]);
            }
        }
    }
    return total;
}

}  // namespace

Result<void> PostFlopGame::check_card_config() {
    const CardConfig& c = card_config;
    const auto& flop = c.flop;
    // The flop: every card's range is checked before their uniqueness, so
    // a flop (0, 0, 60) reports the 60.
    for (Card card : flop) {
        // Every card is tested for kNotDealt first, so a missing card is reported before a card
        // outside [0, 52) elsewhere on the flop.
        if (card == kNotDealt) return fail("Flop cards not initialized");
    }
    for (Card card : flop) {
        if (card >= kNumCards)
            return fail("Flop cards must be in [0, 52): flop = " + flop_text(flop));
    }
    if (flop[0] == flop[1] || flop[0] == flop[2] || flop[1] == flop[2]) {
        return fail("Flop cards must be unique: flop = " + flop_text(flop));
    }
    auto on_flop = [&](Card card) { return card == flop[0] || card == flop[1] || card == flop[2]; };
    // The turn, then the river.
    if (c.turn != kNotDealt) {
        std::string turn = std::to_string(c.turn);
        // Each street card is range-checked before it is compared with the flop.
        if (c.turn >= kNumCards) return fail("Turn card must be in [0, 52): turn = " + turn);
        if (on_flop(c.turn))
            return fail("Turn card must be different from flop cards: turn = " + turn);
    }
    if (c.river != kNotDealt) {
        std::string river = std::to_string(c.river);
        if (c.river >= kNumCards) return fail("River card must be in [0, 52): river = " + river);
        if (on_flop(c.river)) {
            return fail("River card must be different from flop cards: river = " + river);
        }
        // The clash with the turn is tested before the missing-turn case; an undealt turn (255)
        // never equals a river below 52, so that case still reaches the last message.
        if (c.river == c.turn)
            return fail("River card must be different from turn card: river = " + river);
        if (c.turn == kNotDealt)
            return fail("River card specified without turn card: river = " + river);
    }
    // The board's street against the tree's.
    Street street = board_street(c);
    // The number of board cards must give the street the tree starts on, e.g. a dealt turn with no
    // river needs a turn tree.
    if (street != tree_config.initial_state) {
        return fail("Invalid initial state of `tree_config`: expected = " + to_string(street) +
                    ", actual = " + to_string(tree_config.initial_state));
    }
    // Both ranges, empty-checked before either is value-checked.
    if (all_zero(c.range[0])) return fail("OOP range is empty");
    if (all_zero(c.range[1])) return fail("IP range is empty");
    if (any_invalid(c.range[0])) return fail("OOP range is invalid (loaded broken data?)");
    if (any_invalid(c.range[1])) return fail("IP range is invalid (loaded broken data?)");
    // The hands the board leaves, and some weight among them.
    build_private_hands();
    // build_private_hands has already replaced the hand lists, so a zero total fails with the
    // lists of the new board in place.
    total_combo_weight = combo_weight(private_hands, initial_weights);
    if (total_combo_weight == 0.0) return fail("Valid card assignment does not exist");
    return {};
}

void PostFlopGame::build_private_hands() {
    // card_mask(kNotDealt) is 0, so an undealt turn or river adds nothing to the board.
    CardSet board = card_mask(card_config.flop[0]) | card_mask(card_config.flop[1]) |
                    card_mask(card_config.flop[2]) | card_mask(card_config.turn) |
                    card_mask(card_config.river);
    for (int p = 0; p < 2; ++p) {
        // live_hands drops the hands that touch the board and keeps their weights parallel.
        PrivateHands live = card_config.range[p].live_hands(board);
        private_hands[p] = std::move(live.cards);
        initial_weights[p] = std::move(live.weights);
    }
}

void PostFlopGame::build_hand_tables() {
    std::array<PrivateHands, 2> hands;
    // The lists are copied, not moved, because the game keeps private_hands and initial_weights.
    for (int p = 0; p < 2; ++p) hands[p] = PrivateHands{private_hands[p], initial_weights[p]};
    HandTables tables = quillet::build_hand_tables(card_config.flop, card_config.turn,
                                                   card_config.river, hands, card_config.range);
    opponent_position = std::move(tables.opponent_position);
    hands_unblocked_flop = std::move(tables.hands_unblocked_flop);
    hands_unblocked_turn = std::move(tables.hands_unblocked_turn);
    hands_unblocked_river = std::move(tables.hands_unblocked_river);
    showdown_order = std::move(tables.showdown_order);
    turn_iso_refs = std::move(tables.iso.turn_iso_refs);
    turn_iso_cards = std::move(tables.iso.turn_iso_cards);
    river_iso_refs = std::move(tables.iso.river_iso_refs);
    river_iso_cards = std::move(tables.iso.river_iso_cards);
    turn_suit_swaps = std::move(tables.iso.turn_suit_swaps);
    river_suit_swaps = std::move(tables.iso.river_suit_swaps);
}

// ---------------------------------------------------------------------------
// Set-up

namespace {

// Empties a container and gives its memory back: assigning {} or clear()
// would keep the capacity.
template <class T>
void release(T& container) {
    // Swapping in a fresh container frees the old buffer.
    container = T();
}

}  // namespace

Result<void> PostFlopGame::set_up(const CardConfig& cards, const ActionTree& tree) {
    // Set first, so any early return below leaves the game not set up.
    state = GameState::Unfinished;
    if (tree.config().using_icm) {
        // The spot's two players are not in the list of the others' stacks.
        auto players = check_icm_player_count(tree.config().icm_stacks.size() + 2);
        if (!players) return players;
    }
    card_config = cards;
    tree_config = tree.config();
    added_lines = tree.added_lines();
    removed_lines = tree.removed_lines();
    action_root = tree.root();
    // The checks must come before build_hand_tables, which reads the private hands that
    // check_card_config builds.
    if (auto checked = check_card_config(); !checked) return checked;
    build_hand_tables();
    if (auto arena = init_node_arena(); !arena) return arena;
    // Must precede reset_bunching_effect, which fails with kGameNotInitialized unless the game is
    // set up.
    state = GameState::SetUp;
    for (int p = 0; p < 2; ++p) {
        std::size_t n = private_hands[p].size();
        current_weights[p].assign(n, 0.0f);
        normalised_weights[p].assign(n, 0.0f);
        value_cache[p].assign(n, 0.0f);
    }
    if (auto reset = reset_bunching_effect(); !reset) return reset;
    set_up_icm();
    return {};
}

Result<void> PostFlopGame::reset_bunching_effect() {
    bunching_dead_cards = 0;
    bunching_combo_total = 0.0;
    release(bunching_values);
    release(bunching_strengths);
    release(bunching_flop_offsets);
    release(bunching_turn_offsets);
    release(bunching_river_offsets);
    release(bunching_flop_equity_offsets);
    release(bunching_turn_equity_offsets);
    // The tables are released before this check, so they are emptied even when it fails.
    if (!is_set_up()) return fail(kGameNotInitialized);
    return return_to_root();
}

namespace {

// a + b as 32-bit integers that wrap, as the tournament inputs are summed.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps modulo 2^32, and C++20 defines the conversion back, so INT32_MAX + 1
    // gives INT32_MIN instead of overflowing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::array<std::int32_t, 2> icm_pot_shares(std::int32_t starting_pot) {
    // Division truncates toward zero, so OOP takes the odd chip: 7 splits into {4, 3}.
    const std::int32_t ip_share = starting_pot / 2;
    return {starting_pot - ip_share, ip_share};
}

std::array<std::int32_t, 2> icm_start_stacks_of(const ActionTreeConfig& config) {
    const auto shares = icm_pot_shares(config.starting_pot);
    // Each player's start stack is their ICM stack plus their share of the starting pot, summed
    // with wrapping.
    return {wrapping_add(config.oop_icm_stack, shares[kPlayerOop]),
            wrapping_add(config.ip_icm_stack, shares[kPlayerIp])};
}

std::vector<std::int32_t> icm_sorted_stacks(const ActionTreeConfig& config) {
    std::vector<std::int32_t> stacks = config.icm_stacks;
    auto start = icm_start_stacks_of(config);
    stacks.push_back(start[0]);
    stacks.push_back(start[1]);
    // Ascending stacks of every player: the others' stacks and both start stacks.
    std::sort(stacks.begin(), stacks.end());
    return stacks;
}

void PostFlopGame::set_up_icm() {
    icm_values = IcmValueTable();
    icm_enabled = tree_config.using_icm;
    if (!icm_enabled) return;
    icm_start_stacks = icm_start_stacks_of(tree_config);
    std::vector<std::int32_t> sorted = icm_sorted_stacks(tree_config);
    icm_reachable_payouts = tree_config.icm_payouts;
    // Payouts are sorted from largest down and cut to the player count, e.g. five payouts with
    // three players keep the top three.
    std::sort(icm_reachable_payouts.begin(), icm_reachable_payouts.end(), std::greater<>());
    icm_reachable_payouts.resize(std::min(icm_reachable_payouts.size(), sorted.size()));
    // The start is the stacks after no chip has moved.
    icm_stack_values = icm_values_after(*this, 0);
    icm_total_payout = 0;
    for (std::int32_t payout : tree_config.icm_payouts) {
        icm_total_payout = wrapping_add(icm_total_payout, payout);
    }
    // The effective stack uses the ICM stacks before the pot shares are added.
    icm_effective_stack = std::min(tree_config.oop_icm_stack, tree_config.ip_icm_stack);
    // Summed in 64 bits, unlike the total above: a rate from wrapped sums
    // would be no rate at all. Prize money every player is sure of changes
    // hands with no chip, so only the contested money buys chips.
    std::int64_t chips = 0;
    for (std::int32_t stack : sorted) chips += stack;
    const std::int64_t contested = icm_contested_prizes(tree_config.icm_payouts, sorted.size());
    // With no contested money the rate is 0 rather than a division by zero.
    icm_chips_per_payout_unit =
        contested > 0 ? static_cast<double>(chips) / static_cast<double>(contested) : 0.0;
}

// ---------------------------------------------------------------------------
// Storage

std::byte* PostFlopGame::storage1_ptr(const GameTreeNode& node) {
    // Chance nodes index chance_storage and the other nodes storage1, each by the offset that
    // allocate_memory assigned.
    return (node.is_chance() ? chance_storage.data() : storage1.data()) + node.storage1_offset;
}

const std::byte* PostFlopGame::storage1_ptr(const GameTreeNode& node) const {
    return (node.is_chance() ? chance_storage.data() : storage1.data()) + node.storage1_offset;
}

namespace {

// n values of `width` bytes, when that fits a signed 64-bit byte count.
std::optional<std::size_t> storage_bytes(std::uint64_t n, std::uint64_t width) {
    std::uint64_t bytes;
    // The multiply is checked for 64-bit overflow before the size limits are compared.
    if (__builtin_mul_overflow(n, width, &bytes)) return std::nullopt;
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    // This only matters where size_t is narrower than 64 bits.
    if (bytes > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

}  // namespace

Result<void> PostFlopGame::allocate_memory(bool enable_compression) {
    if (!is_set_up()) return fail(kGameNotInitialized);
    // Already allocated at this width, so the contents are kept and nothing is reallocated.
    if (state == GameState::Allocated && storage_street == Street::River &&
        compression_enabled == enable_compression) {
        return {};
    }
    const std::uint64_t width = enable_compression ? 2 : 4;
    auto b12 = storage_bytes(storage_elements, width);
    auto b3 = storage_bytes(storage3_elements, width);
    auto bc = storage_bytes(chance_elements, width);
    // Sizes are checked before the old storages are dropped, so an oversized request leaves them
    // untouched.
    if (!b12 || !b3 || !bc) return fail("Memory usage exceeds maximum size");

    // The old contents are discarded either way; giving them back first keeps
    // the peak at the new size. Until the new storages exist the game is set
    // up without storage, which is also where a refusal leaves it.
    storage1 = {};
    storage2 = {};
    storage3 = {};
    chance_storage = {};
    storage3_scales = {};
    state = GameState::SetUp;
    // storage1 and storage2 share one size. On any failure below, the buffers already obtained are
    // freed by their destructors and the game stays SetUp with empty storages.
    auto s1 = ZeroedBytes::allocate(*b12);
    if (!s1) return fail(s1.error());
    auto s2 = ZeroedBytes::allocate(*b12);
    if (!s2) return fail(s2.error());
    auto s3 = ZeroedBytes::allocate(*b3);
    if (!s3) return fail(s3.error());
    auto sc = ZeroedBytes::allocate(*bc);
    if (!sc) return fail(sc.error());
    std::vector<float> scales3;
    try {
        // assign can throw, so bad_alloc is turned into the same error form as the calloc
        // failures.
        scales3.assign(storage3_slices(), 0.0f);
    } catch (const std::bad_alloc&) {
        return allocation_failure(sizeof(float) * storage3_slices());
    }

    // Storages are installed only once every allocation has succeeded.
    storage1 = std::move(*s1);
    storage2 = std::move(*s2);
    storage3 = std::move(*s3);
    chance_storage = std::move(*sc);
    storage3_scales = std::move(scales3);
    std::uint64_t o12 = 0, oc = 0;
    std::uint32_t street_roots = 0;
    // Offsets are handed out in node order: chance nodes pack into chance_storage, player nodes
    // into storage1, and terminal nodes get none.
    for (GameTreeNode& node : nodes) {
        if (node.is_terminal()) continue;
        if (node.is_chance()) {
            node.storage1_offset = oc;
            oc += width * node.num_storage;
        } else {
            node.storage1_offset = o12;
            node.storage3_index = street_roots;
            o12 += width * node.num_storage;
            // Each player node gets the count of earlier nodes with storage3 as its index; the
            // bool adds 0 or 1.
            street_roots += node.num_storage3 != 0;
        }
    }
    compression_enabled = enable_compression;
    storage_street = Street::River;
    state = GameState::Allocated;
    return {};
}

Result<MemoryUsage> PostFlopGame::memory_usage() const {
    if (!is_set_up()) return fail(kGameNotInitialized);
    // Element counts stay below 2^59 (2^32 nodes of at most 2^16 actions and
    // 1,326 hands), so these sums cannot wrap.
    std::uint64_t values = storage3_elements + 2 * storage_elements + chance_elements;
    // The first figure uses 4 bytes per value and the second 2, for uncompressed and compressed
    // storage.
    return MemoryUsage{misc_memory + 4 * values, misc_memory + 2 * values};
}

// ---------------------------------------------------------------------------
// misc_memory

namespace {

template <class T>
std::uint64_t heap_bytes(const std::vector<T>& v) {
    // Capacity, not size, so reserved but unused room is counted too.
    return v.capacity() * sizeof(T);
}

template <class T>
std::uint64_t heap_bytes(const std::vector<std::vector<T>>& v) {
    // The outer buffer holds the inner vectors' headers; each inner vector's heap is then added.
    std::uint64_t bytes = v.capacity() * sizeof(std::vector<T>);
    for (const auto& inner : v) bytes += heap_bytes(inner);
    return bytes;
}

template <class T, std::size_t N>
std::uint64_t heap_bytes(const std::array<T, N>& a) {
    // A std::array's elements live inside the enclosing object, which sizeof already counts, so
    // only their heap contents are added.
    std::uint64_t bytes = 0;
    for (const auto& inner : a) bytes += heap_bytes(inner);
    return bytes;
}

template <class T, std::size_t N>
std::uint64_t heap_bytes(const std::vector<std::array<T, N>>& v) {
    std::uint64_t bytes = v.capacity() * sizeof(std::array<T, N>);
    for (const auto& inner : v) bytes += heap_bytes(inner);
    return bytes;
}

}  // namespace

void PostFlopGame::compute_misc_memory() {
    // The record itself (fixed arrays of lists included), then what its lists
    // hold on the heap. The bunching lists and the storages are counted by
    // their own estimates.
    misc_memory = sizeof(PostFlopGame) + heap_bytes(added_lines) + heap_bytes(removed_lines) +
                  heap_bytes(hands_unblocked_turn) + heap_bytes(hands_unblocked_river) +
                  heap_bytes(showdown_order) + heap_bytes(turn_iso_refs) +
                  heap_bytes(turn_iso_cards) + heap_bytes(river_iso_refs) +
                  heap_bytes(river_iso_cards) + heap_bytes(initial_weights) +
                  heap_bytes(private_hands) + heap_bytes(opponent_position) +
                  heap_bytes(hands_unblocked_flop) + heap_bytes(turn_suit_swaps) +
                  heap_bytes(river_suit_swaps) + heap_bytes(nodes);
    // Counted from the slice count, so the figure holds before the scales are allocated.
    misc_memory += sizeof(float) * storage3_slices();  // storage3_scales
}

}  // namespace quillet
