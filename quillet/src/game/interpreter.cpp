/*
 * Moves a cursor through the game tree and keeps the state that hand_values.cpp reads:
 * node_history and action_history, the dealt turn and river, the suit swaps between the stored
 * canonical arrangement and the real one, each player's current weights, the bet totals and the
 * value cache. return_to_root, or apply_history, resets everything to the root. Each play_action
 * then either deals a card or scales the actor's weights by its strategy, and each call clears
 * weights_cached. refresh_weight_cache must run after the last move before normalised weights,
 * equity or values are read. Stored data is in the canonical arrangement, so values read from
 * storage pass through apply_suit_swaps, which turns them into the real arrangement or back.
 */
#include "quillet/src/game/interpreter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "quillet/src/game/average_strategy.hpp"
#include "quillet/src/game/compression.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

namespace {

constexpr const char* kMemoryNotAllocated = "Memory is not allocated";
constexpr const char* kTerminalNode = "Terminal node is not allowed";
constexpr const char* kInvalidAction = "Invalid action";
constexpr const char* kChanceNode = "Chance node is not allowed";
constexpr const char* kStorageMode = "Storage mode is not compatible";

// One bit per card index below kNumCards. It is the starting value of the intersection in
// cards_common_to_all.
constexpr CardSet kAllCards = (CardSet{1} << kNumCards) - 1;

CardSet hand_mask(HoleCards hand) {
    return card_mask(hand.first) | card_mask(hand.second);
}

// The cards that every hand avoiding `dealt` holds; all cards when no hand
// avoids them.
CardSet cards_common_to_all(const std::vector<HoleCards>& hands, CardSet dealt) {
    // With no hand avoiding `dealt` the result stays kAllCards, so in apply_dealt_cards_to_weights
    // every hand of the other player is blocked and its weights drop to 0.
    CardSet common = kAllCards;
    for (HoleCards hand : hands) {
        if (hand_mask(hand) & dealt) continue;
        common &= hand_mask(hand);
    }
    return common;
}

// The card with suits s1 and s2 exchanged.
int exchange_suits(int card, int s1, int s2) {
    // The low two bits are the suit and the rest is kept. For example, card 9 (suit 1) with s1 = 1
    // and s2 = 3 gives 9 + 3 - 1 = 11 (suit 3), and a card of suit 0 stays as it is.
    int suit = card & 3;
    if (suit == s1) return card + s2 - s1;
    if (suit == s2) return card + s1 - s2;
    return card;
}

// Pairs are swapped in list order, in place.
void apply_swap_list(std::span<float> values, const SwapList& list) {
    for (auto [i, k] : list) std::swap(values[i], values[k]);
}

// The bunching offsets of one player's hands on the board of `node`.
std::span<const std::uint64_t> bunching_offsets(const PostFlopGame& game, const GameTreeNode& node,
                                                int player) {
    // Flop offsets have one list per player. Turn offsets are indexed by the turn card and river
    // offsets by card_pair_index. An index out of range gives an empty span, which callers read as
    // offset 0 for every hand.
    if (node.turn == kNotDealt) return game.bunching_flop_offsets[player];
    if (node.river == kNotDealt) {
        const auto& by_turn = game.bunching_turn_offsets[player];
        return node.turn < by_turn.size() ? std::span(by_turn[node.turn])
                                          : std::span<const std::uint64_t>();
    }
    const auto& by_pair = game.bunching_river_offsets[player];
    auto pair = static_cast<std::size_t>(card_pair_index(node.turn, node.river));
    return pair < by_pair.size() ? std::span(by_pair[pair]) : std::span<const std::uint64_t>();
}

// The weight list of one hand against the other player's hands, or an empty
// span at offset 0 (no list).
std::span<const float> bunching_list(const PostFlopGame& game, std::uint64_t offset, int opponent) {
    // Offset 0 is reserved to mean no list. A real list is one weight per opponent hand, starting
    // at that offset in bunching_values.
    if (offset == 0) return {};
    return {game.bunching_values.data() + offset, game.private_hands[opponent].size()};
}

bool any_positive(std::span<const float> values) {
    return std::any_of(values.begin(), values.end(), [](float v) { return v > 0.0f; });
}

bool all_zero(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Suit arrangements

void apply_suit_swaps(const PostFlopGame& game, std::span<float> values, int player,
                      bool to_canonical) {
    // turn_suit_swaps is indexed by the recorded turn suit, and river_suit_swaps by the (turn
    // suit, river suit) pair recorded in play_action. Either one is absent when no isomorphic deal
    // was taken on that street.
    const SwapList* turn =
        game.turn_swap ? &game.turn_suit_swaps[*game.turn_swap][player] : nullptr;
    const SwapList* river =
        game.river_swap
            ? &game.river_suit_swaps[game.river_swap->first][game.river_swap->second][player]
            : nullptr;
    // Each list is its own inverse, so only the order of the two matters.
    if (!to_canonical) std::swap(turn, river);
    if (turn) apply_swap_list(values, *turn);
    if (river) apply_swap_list(values, *river);
}

void decode_signed_values(std::span<float> out, const std::byte* start, float scale,
                          bool compressed) {
    // Uncompressed storage is raw floats, copied byte for byte.
    if (!compressed) {
        std::memcpy(out.data(), start, out.size() * sizeof(float));
        return;
    }
    // Compressed codes are int16 and scale linearly: kSignedCodeMax decodes to `scale` and
    // -kSignedCodeMax to -scale. For example, with scale 10, a code of half kSignedCodeMax gives
    // 5.
    const float factor = scale / kSignedCodeMax;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t q;
        // memcpy reads the code without needing `start` to be aligned for int16.
        std::memcpy(&q, start + i * sizeof(q), sizeof(q));
        out[i] = static_cast<float>(q) * factor;
    }
}

// ---------------------------------------------------------------------------
// Dealt cards

void apply_dealt_cards_to_weights(PostFlopGame& game) {
    // With bunching, a hand keeps its weight only if it has a list on this board and the list has
    // some nonzero entry. The check runs in the canonical arrangement, where the lists live, and
    // the weights are swapped back afterwards.
    if (game.bunching_dead_cards != 0) {
        const GameTreeNode& node = game.current_node();
        for (int p = 0; p < 2; ++p) {
            auto offsets = bunching_offsets(game, node, p);
            std::vector<float> weights = game.current_weights[p];
            apply_suit_swaps(game, weights, p, true);
            for (std::size_t h = 0; h < weights.size(); ++h) {
                std::uint64_t offset = h < offsets.size() ? offsets[h] : 0;
                if (offset == 0 || all_zero(bunching_list(game, offset, 1 - p))) weights[h] = 0.0f;
            }
            apply_suit_swaps(game, weights, p, false);
            game.current_weights[p] = std::move(weights);
        }
        return;
    }
    // A card that every remaining hand of one player holds is out of the
    // other player's reach, like a dealt card. Player 0's exclusions are taken
    // from the hands alone, so the order of the two players does not matter.
    const CardSet dealt = card_mask(game.current_turn) | card_mask(game.current_river);
    const CardSet blocked[2] = {dealt | cards_common_to_all(game.private_hands[1], dealt),
                                dealt | cards_common_to_all(game.private_hands[0], dealt)};
    // Weights are only ever set to 0 here, never restored, so each call after a deal can only
    // narrow the ranges.
    for (int p = 0; p < 2; ++p) {
        const auto& hands = game.private_hands[p];
        for (std::size_t h = 0; h < hands.size(); ++h) {
            if (hand_mask(hands[h]) & blocked[p]) game.current_weights[p][h] = 0.0f;
        }
    }
}

// ---------------------------------------------------------------------------
// Navigation

const GameTreeNode& PostFlopGame::current_node() const {
    // An empty history means the cursor is at the root, node 0.
    return nodes[node_history.empty() ? 0 : node_history.back()];
}

bool PostFlopGame::is_closed(const GameTreeNode& node) const {
    // An all-in node (amount equal to the effective stack) counts as closed like a terminal.
    // current_actions gives nothing there, dealable_cards gives 0, and play_action and
    // current_strategy refuse it.
    return node.is_terminal() || node.amount == tree_config.effective_stack;
}

// After this the weights are not cached, so refresh_weight_cache is needed before normalised
// weights, equity or values can be read.
Result<void> PostFlopGame::return_to_root() {
    if (!is_set_up()) return fail(kGameNotInitialized);
    action_history.clear();
    node_history.clear();
    weights_cached = false;
    turn_swapped_suits.reset();
    turn_swap.reset();
    river_swap.reset();
    current_turn = card_config.turn;
    current_river = card_config.river;
    bet_totals = {0, 0};
    for (int p = 0; p < 2; ++p) {
        // Assigning initial_weights must not change a weight list's length, because
        // normalised_weights and the strategies are indexed by the same hands.
        if (current_weights[p].size() != initial_weights[p].size()) broken_invariant("interpreter: weight lists of different sizes");
        current_weights[p] = initial_weights[p];
    }
    apply_dealt_cards_to_weights(*this);
    return {};
}

// The replay stops at the first failing action and returns its error, leaving the cursor at the
// last node reached.
Result<void> PostFlopGame::apply_history(std::span<const std::uint64_t> history) {
    if (auto root = return_to_root(); !root) return root;
    for (std::uint64_t index : history) {
        if (auto played = play_action(index); !played) return played;
    }
    return {};
}

// The list is in child order, so position k is the index play_action takes for that action.
Result<std::vector<Action>> PostFlopGame::current_actions() const {
    if (!is_set_up()) return fail(kGameNotInitialized);
    std::vector<Action> actions;
    const GameTreeNode& node = current_node();
    if (is_closed(node)) return actions;
    for (std::size_t k = 0; k < node.num_actions; ++k) actions.push_back(node.child(k).prev_action);
    return actions;
}

Result<CardSet> PostFlopGame::dealable_cards() const {
    if (!is_set_up()) return fail(kGameNotInitialized);
    const GameTreeNode& node = current_node();
    // Only an open chance node can deal a card; anywhere else the set is empty.
    if (!node.is_chance() || is_closed(node)) return CardSet{0};

    const auto& flop = card_config.flop;
    const CardSet flop_cards = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
    CardSet dealable = 0;
    // For each card not on the board, count the opponent hands that avoid the board plus that
    // card, and how many of them hold each card.
    if (bunching_dead_cards == 0) {
        // A card can come when some pair of card-disjoint hands avoids it and
        // the board: per card, count the opponent hands holding each card, so
        // that each hand of player 0 checks for a partner in O(1).
        const CardSet board = flop_cards | card_mask(current_turn);
        for (int c = 0; c < kNumCards; ++c) {
            if (board & card_mask(static_cast<Card>(c))) continue;
            const CardSet used = board | card_mask(static_cast<Card>(c));
            std::array<int, kNumCards> holding{};
            int total = 0;
            for (HoleCards hand : private_hands[1]) {
                if (hand_mask(hand) & used) continue;
                ++total;
                ++holding[hand.first];
                ++holding[hand.second];
            }
            for (std::size_t h = 0; h < private_hands[0].size(); ++h) {
                HoleCards hand = private_hands[0][h];
                if (hand_mask(hand) & used) continue;
                // The opponent's copy of hand h holds both of h's cards, so it is subtracted twice
                // through `holding` and added back once. For example, total 10, holding 3 and 4,
                // and the same hand available gives 10 - 3 - 4 + 1 = 4 partners.
                std::uint16_t same = opponent_position[0][h];
                bool same_available =
                    same != kNoOpponentPosition && !(hand_mask(private_hands[1][same]) & used);
                if (total - holding[hand.first] - holding[hand.second] + (same_available ? 1 : 0) >
                    0) {
                    // One disjoint pair is enough to make the card dealable, so the scan of player
                    // 0's hands stops there.
                    dealable |= card_mask(static_cast<Card>(c));
                    break;
                }
            }
        }
        return dealable;
    }

    // With the bunching effect only the canonical deals have lists: an
    // isomorphic card follows its representative, and the mask is turned
    // into the real arrangement at the end.
    const bool deals_turn = node.turn == kNotDealt;
    // Only the representative deals have lists. child_dealable gains one entry per card that is
    // neither isomorphic nor on the board, in card order, so refs index into it. A reference not
    // yet reached reads as not dealable.
    const CardSet board = flop_cards | card_mask(node.turn);
    const auto& refs = deals_turn ? turn_iso_refs : river_iso_refs[node.turn];
    const auto& iso_cards = deals_turn ? turn_iso_cards : river_iso_cards[suit_of(node.turn)];
    std::vector<bool> child_dealable;
    for (int c = 0; c < kNumCards; ++c) {
        const Card card = static_cast<Card>(c);
        auto iso = std::find(iso_cards.begin(), iso_cards.end(), card);
        if (iso != iso_cards.end()) {
            std::size_t ref = refs[static_cast<std::size_t>(iso - iso_cards.begin())];
            if (ref < child_dealable.size() && child_dealable[ref]) dealable |= card_mask(card);
            continue;
        }
        if (board & card_mask(card)) continue;
        // This is a copy with the candidate card placed on its street, used only to look up player
        // 0's offsets on that board.
        GameTreeNode board_node = node;
        (deals_turn ? board_node.turn : board_node.river) = card;
        auto offsets = bunching_offsets(*this, board_node, 0);
        bool any = std::any_of(offsets.begin(), offsets.end(), [&](std::uint64_t offset) {
            return any_positive(bunching_list(*this, offset, 1));
        });
        child_dealable.push_back(any);
        if (any) dealable |= card_mask(card);
    }
    // The mask was built in the canonical arrangement; exchanging the two turn-swapped suits of
    // every card gives the real one.
    if (turn_swapped_suits) {
        auto [s1, s2] = *turn_swapped_suits;
        CardSet exchanged = 0;
        for (int c = 0; c < kNumCards; ++c) {
            if (dealable & card_mask(static_cast<Card>(c))) {
                exchanged |= card_mask(static_cast<Card>(exchange_suits(c, s1, s2)));
            }
        }
        dealable = exchanged;
    }
    return dealable;
}

Result<void> PostFlopGame::play_action(std::uint64_t index) {
    // The node the history leads to.
    if (state < GameState::Allocated) return fail(kMemoryNotAllocated);
    const std::size_t position = node_history.empty() ? 0 : node_history.back();
    const GameTreeNode& node = nodes[position];
    if (is_closed(node)) return fail(kTerminalNode);

    if (node.is_chance()) {
        // A card is dealt only where the storage holds its subtree.
        const bool deals_turn = current_turn == kNotDealt;
        // River storage allows any deal. Turn storage allows only the turn card to be dealt.
        if (!(storage_street == Street::River || (storage_street == Street::Turn && deals_turn))) {
            return fail(kStorageMode);
        }
        // The card asked for, and the same card in the stored subtree's
        // arrangement of the turn.
        int card = static_cast<int>(index & 0xff);
        if (index == kLowestDealableCard) {
            CardSet dealable = *dealable_cards();
            card = dealable == 0 ? 64 : std::countr_zero(dealable);
        }
        // The requested card is in the real arrangement. The stored children use the turn-swapped
        // arrangement, so the lookup uses the exchanged card.
        int canonical = card;
        if (turn_swapped_suits) {
            canonical = exchange_suits(card, turn_swapped_suits->first, turn_swapped_suits->second);
        }
        // The chance child that deals it.
        std::size_t child = node.num_actions;
        for (std::size_t k = 0; k < node.num_actions; ++k) {
            if (node.child(k).prev_action == Action::chance(static_cast<Card>(canonical))) {
                child = k;
                break;
            }
        }
        // These are worked out in locals, so that a failed lookup at the invalid-action return
        // leaves the cursor and swaps unchanged.
        std::optional<std::uint8_t> new_turn_swap = turn_swap;
        auto new_turn_swapped_suits = turn_swapped_suits;
        auto new_river_swap = river_swap;
        // No stored child deals this card, so it must be isomorphic to a representative child
        // found through refs. The turn swap then records the requested suit and the
        // representative's suit. The river swap records the turn's suit and the river card's suit.
        if (child == node.num_actions) {
            const auto& refs = node.turn == kNotDealt ? turn_iso_refs : river_iso_refs[node.turn];
            const auto& iso_cards =
                node.turn == kNotDealt ? turn_iso_cards : river_iso_cards[suit_of(node.turn)];
            auto at = std::find(iso_cards.begin(), iso_cards.end(), canonical);
            if (refs.empty() || at == iso_cards.end()) return fail(kInvalidAction);
            auto p = static_cast<std::size_t>(at - iso_cards.begin());
            if (p >= refs.size() || refs[p] >= node.num_actions) broken_invariant("interpreter: isomorphic card without a reference");
            child = refs[p];
            const auto suit = static_cast<std::uint8_t>(canonical & 3);
            if (deals_turn) {
                new_turn_swap = suit;
                new_turn_swapped_suits.emplace(
                    suit, static_cast<std::uint8_t>(suit_of(node.child(child).prev_action.card())));
            } else {
                // The representative turn's suit: see the header.
                new_river_swap.emplace(static_cast<std::uint8_t>(suit_of(node.turn)), suit);
            }
        }
        // Move to the child, with the new arrangement's suit swaps, and take the
        // dealt card out of both ranges.
        turn_swap = new_turn_swap;
        turn_swapped_suits = new_turn_swapped_suits;
        river_swap = new_river_swap;
        // Children are stored at children_offset relative to their parent's position.
        node_history.push_back(position + node.children_offset + child);
        (deals_turn ? current_turn : current_river) = static_cast<Card>(card);
        apply_dealt_cards_to_weights(*this);
    } else {
        // A player's action: its strategy weights the acting player's hands.
        if (index >= node.num_actions) return fail(kInvalidAction);
        const int g = node.acting_player();
        const std::size_t hands = private_hands[g].size();
        // A single action is taken with probability 1, so the weights stay unchanged and the
        // strategy is not read.
        if (node.num_actions > 1) {
            auto strategy = current_strategy();
            if (!strategy) return fail(strategy.error());
            for (std::size_t h = 0; h < hands; ++h) {
                // The strategy rows are already in the real arrangement, matching current_weights.
                current_weights[g][h] *= (*strategy)[index * hands + h];
            }
        }
        // Before finalisation the row holds regrets; only a replay after it
        // is read as values.
        decode_signed_values(value_cache[g],
                             storage2_ptr(node) + index * hands * (compression_enabled ? 2 : 4),
                             node.scale2, compression_enabled);
        // A call brings the actor level with the opponent. A bet or raise sets the actor's total
        // to its amount plus the opponent's total minus the previous action's amount. For example,
        // amount 60, opponent 20 and previous amount 20 give 60 - 20 + 20 = 60.
        const Action taken = node.child(index).prev_action;
        if (taken.kind() == ActionKind::Call) {
            bet_totals[g] = bet_totals[1 - g];
        } else if (taken.has_amount()) {
            bet_totals[g] = taken.amount() + bet_totals[1 - g] - node.prev_action.amount();
        }
        node_history.push_back(position + node.children_offset + index);
    }
    // The action joins the history; the cached weights are stale.
    action_history.push_back(index);
    // Every move clears the cache, including deals, which zero blocked hands.
    weights_cached = false;
    return {};
}

// ---------------------------------------------------------------------------
// Strategy and weights

Result<std::vector<float>> PostFlopGame::current_strategy() const {
    if (state < GameState::Allocated) return fail(kMemoryNotAllocated);
    const GameTreeNode& node = current_node();
    if (is_closed(node)) return fail(kTerminalNode);
    if (node.is_chance()) return fail(kChanceNode);
    const int player = node.acting_player();
    const std::size_t hands = private_hands[player].size();
    // Each action gets one row of `hands` entries, in the layout that the loop below and
    // play_action index as index * hands + h.
    std::vector<float> strategy(node.num_actions * hands);
    average_strategy_of(strategy, *this, node);
    for (std::size_t a = 0; a < node.num_actions; ++a) {
        // Each row is swapped separately, because the swap lists index hands within one row.
        apply_suit_swaps(*this, std::span(strategy).subspan(a * hands, hands), player, false);
    }
    return strategy;
}

Result<void> PostFlopGame::refresh_weight_cache() {
    if (!is_set_up()) return fail(kGameNotInitialized);
    // A second call without a move keeps the cached values.
    if (weights_cached) return {};
    // With bunching, a hand's normalised weight is its own weight times the inner product of the
    // opponent's weights with its list. Both are taken in the canonical arrangement, and a hand
    // with no list gets 0.
    if (bunching_dead_cards != 0) {
        const GameTreeNode& node = current_node();
        for (int p = 0; p < 2; ++p) {
            const int q = 1 - p;
            std::vector<float> own = current_weights[p];
            std::vector<float> opponent = current_weights[q];
            apply_suit_swaps(*this, own, p, true);
            apply_suit_swaps(*this, opponent, q, true);
            auto offsets = bunching_offsets(*this, node, p);
            std::vector<float> normalised(own.size(), 0.0f);
            for (std::size_t h = 0; h < own.size() && h < offsets.size(); ++h) {
                if (offsets[h] == 0) continue;
                normalised[h] =
                    own[h] * inner_product(opponent, bunching_list(*this, offsets[h], q));
            }
            apply_suit_swaps(*this, normalised, p, false);
            normalised_weights[p] = std::move(normalised);
        }
    } else {
        // Without bunching, the opponent's mass is taken over hands that avoid the dealt cards,
        // and the player's blocked hands get 0.
        const CardSet dealt = card_mask(current_turn) | card_mask(current_river);
        for (int p = 0; p < 2; ++p) {
            const int q = 1 - p;
            // The opponent's weight on hands sharing no card with (c1, c2) is
            // the total less the hands holding c1 or c2; the hand made of
            // exactly c1 and c2 was taken twice and is given back once.
            double total = 0.0;
            std::array<double, kNumCards> holding{};
            const auto& opp_hands = private_hands[q];
            for (std::size_t j = 0; j < opp_hands.size(); ++j) {
                if (hand_mask(opp_hands[j]) & dealt) continue;
                double w = current_weights[q][j];
                total += w;
                holding[opp_hands[j].first] += w;
                holding[opp_hands[j].second] += w;
            }
            const auto& hands = private_hands[p];
            for (std::size_t h = 0; h < hands.size(); ++h) {
                if (hand_mask(hands[h]) & dealt) {
                    normalised_weights[p][h] = 0.0f;
                    continue;
                }
                // opponent_position gives the index of the same two cards in the opponent's list,
                // or kNoOpponentPosition when the opponent has no such hand.
                std::uint16_t same = opponent_position[p][h];
                double same_weight = same == kNoOpponentPosition ? 0.0 : current_weights[q][same];
                // For example, total 10, same_weight 1 and holdings 3 and 4 give 10 + 1 - 3 - 4 =
                // 4.
                double others =
                    total + same_weight - holding[hands[h].first] - holding[hands[h].second];
                normalised_weights[p][h] = current_weights[p][h] * static_cast<float>(others);
            }
        }
    }
    weights_cached = true;
    return {};
}

// The span views normalised_weights[player] directly. A later refresh_weight_cache changes its
// values, and the bunching path replaces the vector it views.
Result<std::span<const float>> PostFlopGame::normalised_weights_at_cursor(int player) const {
    if (!is_set_up()) return fail(kGameNotInitialized);
    if (!weights_cached) return fail(kWeightsNotCached);
    return std::span<const float>(normalised_weights[player]);
}

}  // namespace quillet
