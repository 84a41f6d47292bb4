#include "quillet/src/game/evaluation.hpp"

#include <algorithm>
#include <vector>

#include "quillet/src/game/icm_values.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

namespace {

std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// ---------------------------------------------------------------------------
// Amounts of a terminal node

struct Amounts {
    double pot;
    double half;
    double rake;
    double win;
    double lose;
    double tie;
};

Amounts amounts_of(const ActionTreeConfig& config, const GameTreeNode& node, double combos) {
    Amounts a;
    a.pot = static_cast<double>(
        wrapping_add(config.starting_pot, wrapping_add(node.amount, node.amount)));
    a.half = a.pot / 2.0;
    a.rake = rake_of(config.rake_rate, config.rake_cap, a.pot);
    a.win = (a.half - a.rake) / combos;
    a.lose = -a.half / combos;
    a.tie = -(a.rake / 2.0) / combos;
    return a;
}

// (ICM value of the player's stack after a terminal that `winner` takes,
// less its value at the root) per combination: from the game's table, or
// computed now for an amount that no terminal of the game moves.
double icm_amount(const PostFlopGame& game, const GameTreeNode& node, int player, int winner) {
    const std::int32_t oop_gain = icm_oop_gain(game.tree_config, node, winner);
    const std::array<double, 2>* found = game.icm_values.find(oop_gain);
    const double value = found ? (*found)[player] : icm_values_after(game, oop_gain)[player];
    return (value - game.icm_stack_values[player]) / game.total_combo_weight;
}

// Zero reach is added like any other: adding +0 changes no sum, and a branch
// on it costs more than the additions.
void add_reach(double& total, double* sums, const HoleCards& cards, double reach) {
    total += reach;
    sums[cards.first] += reach;
    sums[cards.second] += reach;
}

// Reach of a set (total, per-card sums) that shares no card with `cards`.
double unblocked(double total, const double* sums, const HoleCards& cards) {
    return total - sums[cards.first] - sums[cards.second];
}

double same_hand_reach(const PayoffHands& hands, std::size_t h) {
    std::uint16_t same = hands.same_hand[h];
    return same == kNoOpponentPosition ? 0.0 : static_cast<double>(hands.opp_reach[same]);
}

}  // namespace

const PlayerPositions& valid_hands(const PostFlopGame& game, const GameTreeNode& node) {
    if (node.turn == kNotDealt) return game.hands_unblocked_flop;
    if (node.river == kNotDealt) return game.hands_unblocked_turn[node.turn];
    return game.hands_unblocked_river[card_pair_index(node.turn, node.river)];
}

bool is_fold(const GameTreeNode& node) {
    return (node.player & kPlayerFoldFlag) == kPlayerFoldFlag;
}

std::int32_t icm_oop_gain(const ActionTreeConfig& config, const GameTreeNode& node, int winner) {
    const int loser = 1 - winner;
    const std::int32_t lost =
        wrapping_add(icm_pot_shares(config.starting_pot)[loser], node.amount);
    return winner == kPlayerOop ? lost : wrapping_add(0, -lost);
}

TerminalStakes terminal_stakes(const PostFlopGame& game, const GameTreeNode& node, int player) {
    Amounts a = amounts_of(game.tree_config, node, game.total_combo_weight);
    TerminalStakes stakes{is_fold(node), a.rake != 0.0, 0.0, a.win, a.lose, a.tie};
    if (stakes.fold) {
        const int folder = node.acting_player();
        if (game.icm_enabled) {
            stakes.amount = icm_amount(game, node, player, 1 - folder);
        } else {
            stakes.amount = folder == player ? a.lose : a.win;
        }
    } else if (!stakes.raked && game.icm_enabled) {
        stakes.win = icm_amount(game, node, player, player);
        stakes.lose = icm_amount(game, node, player, 1 - player);
    }
    return stakes;
}

double rake_of(double rate, double cap, double pot) {
    double rake = rate * pot;
    // A product that is not a number compares false and so gives the cap.
    return rake < cap ? rake : cap;
}

// ---------------------------------------------------------------------------
// Sweeps

void fold_payoffs(std::span<float> result, const PayoffHands& hands,
                  std::span<const std::uint16_t> valid, std::span<const std::uint16_t> opp_valid,
                  double amount) {
    // Positions ascend, so the hands that share a first card come in one run,
    // after every hand that has that card second: the run's sum stays in a
    // register and lands in `sums` when the run ends, with the additions in
    // the order of the positions as before.
    double sums[kNumCards] = {};
    double total = 0.0;
    Card run_card = 0;
    double run = 0.0;
    for (std::uint16_t j : opp_valid) {
        const HoleCards& cards = hands.opp_cards[j];
        if (cards.first != run_card) {
            sums[run_card] = run;
            run_card = cards.first;
            run = sums[run_card];
        }
        auto reach = static_cast<double>(hands.opp_reach[j]);
        total += reach;
        run += reach;
        sums[cards.second] += reach;
    }
    sums[run_card] = run;
    if (total == 0.0) return;
    for (std::uint16_t h : valid) {
        const HoleCards& cards = hands.cards[h];
        double reach = total + same_hand_reach(hands, h) - sums[cards.first] - sums[cards.second];
        result[h] = static_cast<float>(amount * reach);
    }
}

namespace {

// One opponent hand of a showdown list, with what the sweeps read of it.
struct LiveOpponent {
    std::uint16_t strength;
    Card first;
    Card second;
    float reach;
};

// The opponent's real entries whose reach is not 0, in list order, between
// the sentinels (0) and (65,535); returns the number of entries written. Deep
// in the tree most of the opponent's hands have reach exactly 0 (regret
// matching gives unprofitable actions none), and leaving them out changes no
// sum: adding +0 to a sum of non-negative terms leaves it as it is.
std::size_t live_opponents(LiveOpponent* out, const PayoffHands& hands,
                           std::span<const StrengthRecord> opp_order) {
    out[0] = {0, 0, 0, 0.0f};
    std::size_t n = 1;
    for (std::size_t k = 1; k + 1 < opp_order.size(); ++k) {
        StrengthRecord entry = opp_order[k];
        const HoleCards& cards = hands.opp_cards[entry.position];
        float reach = hands.opp_reach[entry.position];
        out[n] = {entry.strength, cards.first, cards.second, reach};
        n += reach != 0.0f ? 1 : 0;  // written always, kept when live: no branch
    }
    out[n++] = {65535, 0, 0, 0.0f};
    return n;
}

void add_live(double& total, double* sums, const LiveOpponent& o) {
    add_reach(total, sums, {o.first, o.second}, o.reach);
}

}  // namespace

void showdown_payoffs(std::span<float> result, const PayoffHands& hands,
                      std::span<const StrengthRecord> order,
                      std::span<const StrengthRecord> opp_order, double win, double lose) {
    if (order.size() < 2 || opp_order.size() < 2) return;
    LiveOpponent live[kNumCardPairs + 2];
    std::size_t live_count = live_opponents(live, hands, opp_order);
    std::size_t last = order.size() - 2;  // the last real entry

    // No opponent hand reaches the node (a line the opponent's current
    // strategy never takes, often deep in the tree): every sum is 0, and
    // every hand gets what the sweeps would give it from zero sums.
    if (live_count == 2) {
        float nothing = static_cast<float>(win * 0.0) + static_cast<float>(lose * 0.0);
        for (std::size_t i = 1; i <= last; ++i) result[order[i].position] = nothing;
        return;
    }
    double sums[kNumCards] = {};
    double total = 0.0;

    // Ascending: the opponent hands strictly weaker; the top sentinel
    // (65,535) stops the cursor.
    std::size_t k = 1;
    for (std::size_t i = 1; i <= last; ++i) {
        StrengthRecord entry = order[i];
        while (live[k].strength < entry.strength) add_live(total, sums, live[k++]);
        const HoleCards& cards = hands.cards[entry.position];
        result[entry.position] = static_cast<float>(win * unblocked(total, sums, cards));
    }

    // Descending: the opponent hands strictly stronger; the bottom
    // sentinel (0) stops the cursor.
    std::fill(std::begin(sums), std::end(sums), 0.0);
    total = 0.0;
    k = live_count - 2;
    for (std::size_t i = last; i >= 1; --i) {
        StrengthRecord entry = order[i];
        while (live[k].strength > entry.strength) add_live(total, sums, live[k--]);
        const HoleCards& cards = hands.cards[entry.position];
        result[entry.position] += static_cast<float>(lose * unblocked(total, sums, cards));
    }
}

void raked_showdown_payoffs(std::span<float> result, const PayoffHands& hands,
                            std::span<const StrengthRecord> order,
                            std::span<const StrengthRecord> opp_order, double win, double lose,
                            double tie) {
    // The opponent's whole reach; nothing to do without any.
    if (order.size() < 2 || opp_order.size() <= 2) return;
    LiveOpponent live[kNumCardPairs + 2];
    std::size_t live_count = live_opponents(live, hands, opp_order);
    double all_sums[kNumCards] = {};
    double all = 0.0;
    for (std::size_t k = 1; k + 1 < live_count; ++k) add_live(all, all_sums, live[k]);
    if (all == 0.0) return;

    // One ascending sweep; `below` holds the opponent hands weaker than the
    // current strength, `up_to` those at most as strong.
    double below_sums[kNumCards] = {};
    double up_to_sums[kNumCards] = {};
    double below = 0.0;
    double up_to = 0.0;
    std::size_t kb = 1;
    std::size_t ku = 1;
    std::uint16_t current = 0;
    for (std::size_t i = 1; i + 1 < order.size(); ++i) {
        StrengthRecord entry = order[i];
        if (entry.strength > current) {
            current = entry.strength;
            while (live[kb].strength < current) add_live(below, below_sums, live[kb++]);
            while (live[ku].strength <= current) add_live(up_to, up_to_sums, live[ku++]);
        }
        // The same two cards are in `up_to` and `all` only, subtracted twice
        // there: the tie count gives the hand back once.
        const HoleCards& cards = hands.cards[entry.position];
        double won = unblocked(below, below_sums, cards);
        double at_most = unblocked(up_to, up_to_sums, cards);
        double tied = at_most - won + same_hand_reach(hands, entry.position);
        double lost = unblocked(all, all_sums, cards) - at_most;
        result[entry.position] = static_cast<float>(lose * lost + win * won + tie * tied);
    }
}

// ---------------------------------------------------------------------------
// Terminal payoffs of a game

void terminal_payoffs(const PostFlopGame& game, std::span<float> result, const GameTreeNode& node,
                      int player, std::span<const float> opp_reach) {
    std::fill(result.begin(), result.end(), 0.0f);
    int opp = 1 - player;
    TerminalStakes stakes = terminal_stakes(game, node, player);
    PayoffHands hands{game.private_hands[player], game.private_hands[opp],
                      game.opponent_position[player], opp_reach};
    if (stakes.fold) {
        const PlayerPositions& valid = valid_hands(game, node);
        fold_payoffs(result, hands, valid[player], valid[opp], stakes.amount);
        return;
    }
    const auto& order = game.showdown_order[card_pair_index(node.turn, node.river)];
    if (stakes.raked) {
        raked_showdown_payoffs(result, hands, order[player], order[opp], stakes.win, stakes.lose,
                               stakes.tie);
    } else {
        showdown_payoffs(result, hands, order[player], order[opp], stakes.win, stakes.lose);
    }
}

void terminal_payoffs_bunching(const PostFlopGame& game, std::span<float> result,
                               const GameTreeNode& node, int player,
                               std::span<const float> opp_reach) {
    std::fill(result.begin(), result.end(), 0.0f);
    int opp = 1 - player;
    Amounts a = amounts_of(game.tree_config, node, game.bunching_combo_total);

    const std::vector<std::uint64_t>* offsets;
    if (node.turn == kNotDealt) {
        offsets = &game.bunching_flop_offsets[player];
    } else if (node.river == kNotDealt) {
        offsets = &game.bunching_turn_offsets[player][node.turn];
    } else {
        offsets = &game.bunching_river_offsets[player][card_pair_index(node.turn, node.river)];
    }
    std::size_t opp_hands = game.private_hands[opp].size();
    std::span<const float> values = game.bunching_values;
    std::size_t count = std::min(result.size(), offsets->size());
    // A hand's list: the opponent's hands weighted, card removal and the folded
    // players' cards included; offset 0 names no list.
    auto weights_of = [&](std::size_t i) { return values.subspan((*offsets)[i], opp_hands); };

    if (is_fold(node)) {
        double amount = (node.player & kPlayerMask) == player ? a.lose : a.win;
        for (std::size_t i = 0; i < count; ++i) {
            if ((*offsets)[i] == 0) continue;
            float weighted = inner_product(opp_reach, weights_of(i));
            result[i] = static_cast<float>(amount * static_cast<double>(weighted));
        }
        return;
    }

    const auto& strengths = game.bunching_strengths[card_pair_index(node.turn, node.river)];
    count = std::min(count, strengths[player].size());
    auto win = static_cast<float>(a.win);
    auto lose = static_cast<float>(a.lose);
    auto tie = static_cast<float>(a.tie);
    for (std::size_t i = 0; i < count; ++i) {
        if ((*offsets)[i] == 0) continue;
        // Weaker opponent hands pay `win`, stronger ones `lose`.
        result[i] = inner_product_cond(opp_reach, weights_of(i), strengths[opp],
                                       strengths[player][i], win, lose, tie);
    }
}

}  // namespace quillet
