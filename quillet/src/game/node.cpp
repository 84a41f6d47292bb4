/*
 * Lays the game tree out in the flat node arena. init_node_arena sizes each street's block from
 * the betting tree's per-street node counts times how often the turn and river parts repeat over
 * the dealable cards, allocates the array, and has ArenaBuilder fill it from the root. The builder
 * walks the betting tree depth first, keeping in an ArenaCursor the next free position of each
 * street's block. Each node reserves all its children consecutively in their street's block before
 * recursing into any of them, so siblings are adjacent and reached by offset. Along the way it
 * sets each node's board cards, action count and storage needs, whose totals end up in
 * storage_elements, storage3_elements and chance_elements.
 */
#include "quillet/src/game/node.hpp"

#include <new>
#include <string>

#include "quillet/src/game/base.hpp"
#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

// Next free position of each street's block, and the running element counts.
struct ArenaCursor {
    // Indexed by street (0 flop, 1 turn, 2 river); an entry only ever grows, so the blocks handed
    // out never overlap.
    std::array<std::uint64_t, 3> next{};
    std::uint64_t player_elements = 0;
    std::uint64_t storage3_elements = 0;
    std::uint64_t chance_elements = 0;
};

class ArenaBuilder {
  public:
    ArenaBuilder(PostFlopGame& game, ArenaCursor& cursor) : game_(game), cursor_(cursor) {}

    // Copies the betting node's player byte and amount into arena slot i, then lays out its
    // children; a terminal gets no children and no storage, keeping its zero counts.
    void build(std::size_t i, const BettingNode& b) {
        GameTreeNode& node = game_.nodes[i];
        node.player = b.player;
        node.amount = b.amount;
        if (node.is_terminal()) return;
        if (node.is_chance()) {
            build_chance(i, b);
        } else {
            build_player(i, b);
        }
    }

  private:
    void build_chance(std::size_t i, const BettingNode& b) {
        GameTreeNode& node = game_.nodes[i];
        const auto& flop = game_.card_config.flop;
        // A chance node deals only canonical cards: the flop cards and every isomorphic turn card
        // (or the dealt turn and the river cards isomorphic for its suit) get no child.
        CardSet excluded = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
        bool deals_turn = node.turn == kNotDealt;
        if (deals_turn) {
            for (Card c : game_.turn_iso_cards) excluded |= card_mask(c);
        } else {
            excluded |= card_mask(node.turn);
            for (Card c : game_.river_iso_cards[suit_of(node.turn)]) excluded |= card_mask(c);
        }
        std::uint64_t& next = cursor_.next[deals_turn ? 1 : 2];
        // Relative to i; children always lie past i, and init_node_arena keeps the total below
        // 2^32 so the difference fits.
        node.children_offset = static_cast<std::uint32_t>(next - i);
        for (int c = 0; c < kNumCards; ++c) {
            if (excluded & card_mask(static_cast<Card>(c))) continue;
            GameTreeNode& child = game_.nodes[i + node.children_offset + node.num_actions];
            ++node.num_actions;
            child.prev_action = Action::chance(static_cast<Card>(c));
            child.turn = deals_turn ? static_cast<Card>(c) : node.turn;
            child.river = deals_turn ? kNotDealt : static_cast<Card>(c);
        }
        // Reserved only after the loop, which recurses into nothing, so all of the node's cards
        // are consecutive before any grandchild is placed.
        next += node.num_actions;

        int low = node.acting_player();
        // Values of the player who did not close the street; none after a
        // chance node that nobody closed (all-in on the flop).
        std::size_t hands = low == kPlayerOop  ? game_.private_hands[kPlayerIp].size()
                            : low == kPlayerIp ? game_.private_hands[kPlayerOop].size()
                                               : 0;
        node.num_storage = static_cast<std::uint32_t>(hands);
        cursor_.chance_elements += node.num_storage;

        if (b.children.empty()) broken_invariant("chance node without a child");
        std::size_t first = i + node.children_offset;
        // Every dealt card repeats the same betting subtree, children[0], which is why
        // init_node_arena multiplies the street counts by turn_times and river_times.
        for (std::size_t k = 0; k < node.num_actions; ++k) build(first + k, b.children[0]);
    }

    void build_player(std::size_t i, const BettingNode& b) {
        GameTreeNode& node = game_.nodes[i];
        int street = node.turn == kNotDealt ? 0 : node.river == kNotDealt ? 1 : 2;
        std::uint64_t& next = cursor_.next[street];
        std::size_t n = b.children.size();
        node.num_actions = static_cast<std::uint16_t>(n);
        node.children_offset = static_cast<std::uint32_t>(next - i);
        // All n children are reserved before any is built; recursing first would put a child's own
        // same-street children between its siblings.
        next += n;
        for (std::size_t k = 0; k < n; ++k) {
            GameTreeNode& child = game_.nodes[i + node.children_offset + k];
            child.prev_action = b.actions[k];
            child.turn = node.turn;
            child.river = node.river;
        }
        int player = node.acting_player();
        if (player > kPlayerIp) broken_invariant("player node without a player");
        node.num_storage = static_cast<std::uint32_t>(n * game_.private_hands[player].size());
        ActionKind prev = node.prev_action.kind();
        // Only a street root (the root, or a node just after a dealt card) gets a storage3 slice,
        // one value per IP hand.
        if (prev == ActionKind::None || prev == ActionKind::Chance) {
            node.num_storage3 = static_cast<std::uint16_t>(game_.private_hands[kPlayerIp].size());
        }
        cursor_.player_elements += node.num_storage;
        cursor_.storage3_elements += node.num_storage3;

        std::size_t first = i + node.children_offset;
        for (std::size_t k = 0; k < n; ++k) build(first + k, b.children[k]);
    }

    PostFlopGame& game_;
    ArenaCursor& cursor_;
};

}  // namespace

Result<void> PostFlopGame::init_node_arena() {
    // How often the turn and river parts of the betting tree repeat.
    std::uint64_t turn_times = 0, river_times = 0;
    const auto& flop = card_config.flop;
    auto river_cards_after = [&](Card turn) { return 48 - river_iso_cards[suit_of(turn)].size(); };
    if (card_config.turn == kNotDealt) {
        // With no isomorphic turn or river cards, turn_times = 49 and each turn adds 48 rivers, so
        // river_times = 49 x 48 = 2352.
        turn_times = 49 - turn_iso_cards.size();
        CardSet skipped = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
        for (Card c : turn_iso_cards) skipped |= card_mask(c);
        for (int c = 0; c < kNumCards; ++c) {
            if (!(skipped & card_mask(static_cast<Card>(c)))) {
                river_times += river_cards_after(static_cast<Card>(c));
            }
        }
    } else if (card_config.river == kNotDealt) {
        turn_times = 1;
        river_times = river_cards_after(card_config.turn);
    } else {
        river_times = 1;
    }

    // Node counts per street.
    std::array<std::uint64_t, 3> per_street{};
    ActionTree::count_nodes(action_root, static_cast<int>(tree_config.initial_state), per_street);
    std::array<std::uint64_t, 3> counts = {per_street[0], per_street[1] * turn_times,
                                           per_street[2] * river_times};
    std::uint64_t total = counts[0] + counts[1] + counts[2];
    // children_offset and storage3_index are 32 bits, so every position must fit in them.
    if (total >= (std::uint64_t{1} << 32)) return fail("Too many nodes");
    node_counts = counts;

    // A fresh arena; the old one goes first so that the peak stays at
    // the new size. A refusal is reported like a refused storage.
    std::vector<GameTreeNode>().swap(nodes);
    try {
        nodes.resize(total);
    } catch (const std::bad_alloc&) {
        return allocation_failure(total * sizeof(GameTreeNode));
    }
    // The storages no longer match the arena.
    storage1 = {};
    storage2 = {};
    storage3 = {};
    chance_storage = {};
    storage3_scales = {};

    // Fill from the root, whose own street block starts with it.
    ArenaCursor cursor;
    cursor.next = {0, counts[0], counts[0] + counts[1]};
    // The root takes the first slot of its starting street's block, so that street's next free
    // position starts one past it.
    cursor.next[static_cast<int>(tree_config.initial_state)] += 1;
    nodes[0].turn = card_config.turn;
    nodes[0].river = card_config.river;
    ArenaBuilder(*this, cursor).build(0, action_root);

    // The storage sizes the nodes ask for.
    storage_elements = cursor.player_elements;
    storage3_elements = cursor.storage3_elements;
    chance_elements = cursor.chance_elements;
    compute_misc_memory();
    return {};
}

}  // namespace quillet
