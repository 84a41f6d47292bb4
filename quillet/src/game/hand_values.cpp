#include "quillet/src/game/hand_values.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/game/interpreter.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

namespace {

constexpr const char* kNotSolved = "Game is not solved";

// Whether `player` is to act at an open decision node.
bool acts_at(const PostFlopGame& game, const GameTreeNode& node, int player) {
    return !game.is_closed(node) && !node.is_chance() && node.acting_player() == player;
}

// One river board's opponent weight, summed per card as the sweep admits
// hands, so that the weight of the admitted hands sharing no card with a hand
// is two lookups away.
struct AdmittedWeight {
    double total = 0.0;
    std::array<double, kNumCards> holding{};

    void add(HoleCards hand, double w) {
        total += w;
        holding[hand.first] += w;
        holding[hand.second] += w;
    }
    double disjoint_from(HoleCards hand) const {
        return total - holding[hand.first] - holding[hand.second];
    }
};

}  // namespace

void accumulate_showdown_equity(const PostFlopGame& game, std::span<double> acc, int player,
                                Card c1, Card c2, double weight) {
    const auto& order = game.showdown_order[card_pair_index(c1, c2)];
    const int q = 1 - player;
    const auto& own = order[player];
    const auto& opp = order[q];
    // Sentinels at both ends: strength 0 first, 65,535 last.
    if (own.size() <= 2 || opp.empty()) return;
    const auto& hands = game.private_hands[player];
    const auto& opp_hands = game.private_hands[q];
    const auto& opp_weights = game.current_weights[q];
    const std::size_t last = own.size() - 2;

    // Wins: opponent hands strictly weaker, admitted going up.
    AdmittedWeight weaker;
    std::size_t k = 1;
    for (std::size_t i = 1; i <= last; ++i) {
        while (opp[k].strength < own[i].strength) {
            weaker.add(opp_hands[opp[k].position], opp_weights[opp[k].position]);
            ++k;
        }
        acc[own[i].position] += weaker.disjoint_from(hands[own[i].position]) * weight;
    }
    // Losses: strictly stronger, admitted going down. Equal strengths (ties,
    // and the hand made of the same two cards) count in neither pass.
    AdmittedWeight stronger;
    k = opp.size() - 2;
    for (std::size_t i = last; i >= 1; --i) {
        while (opp[k].strength > own[i].strength) {
            stronger.add(opp_hands[opp[k].position], opp_weights[opp[k].position]);
            --k;
        }
        acc[own[i].position] -= weight * stronger.disjoint_from(hands[own[i].position]);
    }
}

Result<std::vector<float>> PostFlopGame::hand_equity(int player) const {
    // Set up, with the weights at the cursor cached.
    if (!is_set_up()) return fail(kGameNotInitialized);
    if (!weights_cached) return fail(kWeightsNotCached);
    const int q = 1 - player;
    const std::size_t hands = private_hands[player].size();
    std::vector<float> b(hands, 0.0f);

    if (bunching_dead_cards == 0) {
        // Without bunching: win-minus-loss mass, averaged over the boards still to come.
        std::vector<double> acc(hands, 0.0);
        if (current_river != kNotDealt) {
            accumulate_showdown_equity(*this, acc, player, current_turn, current_river, 0.5);
        } else if (current_turn != kNotDealt) {
            for (int c = 0; c < kNumCards; ++c) {
                if (c == current_turn) continue;
                accumulate_showdown_equity(*this, acc, player, current_turn, static_cast<Card>(c),
                                           0.5 / 44);
            }
        } else {
            for (int c1 = 0; c1 < kNumCards - 1; ++c1) {
                for (int c2 = c1 + 1; c2 < kNumCards; ++c2) {
                    accumulate_showdown_equity(*this, acc, player, static_cast<Card>(c1),
                                               static_cast<Card>(c2), 0.5 / 990);
                }
            }
        }
        for (std::size_t h = 0; h < hands; ++h) b[h] = static_cast<float>(acc[h]);
    } else {
        // With bunching: the bunching lists, which exist in the canonical arrangement.
        const GameTreeNode& node = current_node();
        std::vector<float> opponent = current_weights[q];
        apply_suit_swaps(*this, opponent, q, true);
        const std::size_t opp_hands = private_hands[q].size();
        auto list_at = [&](std::uint64_t offset) {
            return std::span<const float>(bunching_values.data() + offset, opp_hands);
        };
        if (node.river == kNotDealt) {
            const auto& offsets = node.turn == kNotDealt
                                      ? bunching_flop_equity_offsets[player]
                                      : bunching_turn_equity_offsets[player][node.turn];
            for (std::size_t h = 0; h < hands && h < offsets.size(); ++h) {
                if (offsets[h] != 0) b[h] = 0.5f * inner_product(opponent, list_at(offsets[h]));
            }
        } else {
            const auto pair = static_cast<std::size_t>(card_pair_index(node.turn, node.river));
            const auto& offsets = bunching_river_offsets[player][pair];
            const auto& strengths = bunching_strengths[pair];
            for (std::size_t h = 0; h < hands && h < offsets.size(); ++h) {
                if (offsets[h] == 0) continue;
                b[h] = inner_product_cond(opponent, list_at(offsets[h]), strengths[q],
                                          strengths[player][h], 0.5f, -0.5f, 0.0f);
            }
        }
        apply_suit_swaps(*this, b, player, false);
    }

    // Each hand's share of the pot it would win, from its own weight.
    const auto& w = current_weights[player];
    const auto& nw = normalised_weights[player];
    std::vector<float> equity(std::min({b.size(), w.size(), nw.size()}));
    for (std::size_t h = 0; h < equity.size(); ++h) {
        equity[h] = nw[h] > 0.0f ? w[h] / nw[h] * b[h] + 0.5f : 0.0f;
    }
    return equity;
}

Result<std::vector<float>> PostFlopGame::action_expected_values(int player) const {
    // Solved, with the weights at the cursor cached.
    if (state != GameState::Solved) return fail(kNotSolved);
    if (!weights_cached) return fail(kWeightsNotCached);
    const int q = 1 - player;
    const GameTreeNode& node = current_node();
    const std::size_t hands = private_hands[player].size();

    // The scale: stored values were taken with the reach divided by the number of
    // cards at every chance node above; the payoffs here were not.
    double g = bunching_dead_cards != 0 ? bunching_combo_total : total_combo_weight;
    if (!node.is_terminal()) {
        std::uint64_t mt = current_turn != kNotDealt && card_config.turn == kNotDealt
                               ? 45 - bunching_dead_cards
                               : 1;
        std::uint64_t mr = current_river != kNotDealt && card_config.river == kNotDealt
                               ? 44 - bunching_dead_cards
                               : 1;
        g *= static_cast<double>(mt * mr);
    }
    // ICM payoffs are in payout units; the pot share added below is in chips.
    g *= chips_per_payoff_unit();
    const auto scale = static_cast<float>(g);

    // Raw values, in the canonical arrangement.
    std::vector<float> x;
    std::size_t rows = 1;
    bool per_action = false;
    if (node.is_terminal()) {
        std::vector<float> reach = current_weights[q];
        apply_suit_swaps(*this, reach, q, true);
        x.assign(hands, 0.0f);
        terminal_values(*this, x, node, player, reach);
    } else if (node.is_chance() && node.acting_player() == q) {
        x.resize(hands);
        decode_signed_values(x, storage1_ptr(node), node.scale1, compression_enabled);
    } else if (node.num_storage3 != 0 && player == 1) {
        x.resize(hands);
        decode_signed_values(x, storage3_ptr(node), scale3(node), compression_enabled);
    } else if (acts_at(*this, node, player)) {
        // A chance node keeps no action values: when its player bits name
        // this player, the value of the action that closed the street is in
        // value_cache, below.
        rows = node.num_actions;
        per_action = true;
        x.resize(rows * hands);
        decode_signed_values(x, storage2_ptr(node), node.scale2, compression_enabled);
    } else {
        x = value_cache[player];
    }

    // Chips per hand, plus the share of the pot the player already owns: half
    // of it in chips; under ICM the share its tournament stack counts, so
    // that the odd chip of an odd pot is OOP's there too.
    const auto& w = current_weights[player];
    const auto& nw = normalised_weights[player];
    const std::int32_t unmatched = std::max(bet_totals[player] - bet_totals[q], 0);
    const float pot_share =
        pays_icm() ? static_cast<float>(icm_pot_shares(tree_config.starting_pot)[player])
                   : static_cast<float>(tree_config.starting_pot) * 0.5f;
    const float owned = pot_share + static_cast<float>(node.amount + unmatched);
    for (std::size_t r = 0; r < rows; ++r) {
        std::span<float> row(x.data() + r * hands, hands);
        apply_suit_swaps(*this, row, player, false);
        // In chips a fold keeps none of the pot: 0. In tournament equity the
        // chips it gives up are worth more or less than chips, as stored.
        if (per_action && !pays_icm() && node.child(r).prev_action.kind() == ActionKind::Fold) {
            std::fill(row.begin(), row.end(), 0.0f);
            continue;
        }
        for (std::size_t j = 0; j < hands; ++j) {
            row[j] = nw[j] == 0.0f ? 0.0f : row[j] * ((w[j] / nw[j]) * scale) + owned;
        }
    }
    return x;
}

Result<std::vector<float>> PostFlopGame::hand_expected_values(int player) const {
    auto values = action_expected_values(player);
    if (!values) return values;
    const GameTreeNode& node = current_node();
    if (!acts_at(*this, node, player)) return values;
    auto strategy = current_strategy();
    if (!strategy) return fail(strategy.error());
    const std::size_t hands = private_hands[player].size();
    std::vector<float> result(hands, 0.0f);
    for (std::size_t a = 0; a < node.num_actions; ++a) {
        for (std::size_t h = 0; h < hands; ++h) {
            result[h] += (*values)[a * hands + h] * (*strategy)[a * hands + h];
        }
    }
    return result;
}

}  // namespace quillet
