/*
 * Builds the results-screen reply for the interpreter's current node. It gathers eqr_base, the
 * rounded weights with an emptiness bitmask and, when both players hold weight, the normalised
 * weights, equity, EV and equity realisation. Then it adds the acting player's strategy and action
 * values. game_get_results locks the managed game, runs game_results and serialises the reply with
 * to_json.
 */
#include "src/commands/game_results.hpp"

#include <algorithm>
#include <cmath>

#include "src/commands/game_queries.hpp"

namespace varnel {

using quillet::PostFlopGame;
using quillet::Result;

namespace {

// Below this equity a hand realises nothing measurable: its realisation would
// be a division by zero, which the page shows as not a number.
constexpr double kNoEquity = 0.0000005;

// Rounds each element of any float or double sequence into a new vector, keeping the order.
template <class Values>
std::vector<double> rounded(const Values& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (auto x : values) out.push_back(round_for_page(x));
    return out;
}

}  // namespace

double round_for_page(double x) {
    // The scale sets the number of decimals by magnitude: 0.1234567 uses 1e6 and becomes 0.123457,
    // and 1234.567 uses 1e2 and becomes 1234.57. Negative values always take the first branch.
    const double scale = x < 1       ? 1e6
                         : x < 10    ? 1e5
                         : x < 100   ? 1e4
                         : x < 1000  ? 1e3
                         : x < 10000 ? 1e2
                                     : 1e1;
    return std::round(x * scale) / scale;
}

double round_weight_for_page(float weight) {
    // A weight of 0.0004 comes back as 0, so a player with only such weights counts as empty in
    // game_results.
    return weight < kWeightCut ? 0.0 : round_for_page(weight);
}

std::vector<int32_t> eqr_base(int32_t starting_pot, const std::array<int32_t, 2>& bet_totals) {
    // In 64 bits, so that a pot beyond 32 bits wraps instead of overflowing.
    const int64_t pot = int64_t{starting_pot} + std::min(bet_totals[0], bet_totals[1]);
    // Example: a starting pot of 100 with bets of 30 and 50 gives a pot of 130 and bases [160,
    // 180].
    return {static_cast<int32_t>(pot + bet_totals[0]), static_cast<int32_t>(pot + bet_totals[1])};
}

OrderedJson to_json(const GameResultsResponse& r) {
    OrderedJson json;
    json["current_player"] = r.current_player;
    json["num_actions"] = r.num_actions;
    json["is_empty"] = r.is_empty;
    json["eqr_base"] = r.eqr_base;
    json["weights"] = r.weights;
    json["normalizer"] = r.normalizer;
    json["equity"] = r.equity;
    json["ev"] = r.ev;
    json["eqr"] = r.eqr;
    json["strategy"] = r.strategy;
    json["action_ev"] = r.action_ev;
    return json;
}

Result<GameResultsResponse> game_results(PostFlopGame& game) {
    if (!game.is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    GameResultsResponse r;
    // The base of the equity realisations.
    r.eqr_base = eqr_base(game.starting_pot(), game.bets_at_cursor());
    // Both players' weights, and which of them holds none.
    r.weights.resize(2);
    for (int p = 0; p < 2; ++p) {
        for (float w : game.weights_at_cursor(p)) r.weights[p].push_back(round_weight_for_page(w));
        bool none = std::all_of(r.weights[p].begin(), r.weights[p].end(),
                                [](double w) { return w == 0.0; });
        // Sets bit 0 for OOP and bit 1 for IP, so is_empty is 0 only when both players keep some
        // weight after the cut.
        if (none) r.is_empty |= 1 << p;
    }
    // Per hand: equity, expected value and realisation, when both
    // players hold weight.
    r.equity.resize(2);
    r.ev.resize(2);
    r.eqr.resize(2);
    if (r.is_empty == 0) {
        // The cache is refreshed before any of the per-hand reads below; a failure here aborts the
        // whole reply.
        if (auto cached = game.refresh_weight_cache(); !cached)
            return quillet::fail(cached.error());
        for (int p = 0; p < 2; ++p) {
            auto normalised = game.normalised_weights_at_cursor(p);
            if (!normalised) return quillet::fail(normalised.error());
            r.normalizer.push_back(rounded(*normalised));
        }
        for (int p = 0; p < 2; ++p) {
            auto equity = game.hand_equity(p);
            if (!equity) return quillet::fail(equity.error());
            auto ev = game.hand_expected_values(p);
            if (!ev) return quillet::fail(ev.error());
            r.equity[p] = rounded(*equity);
            r.ev[p] = rounded(*ev);
            // Equity and EV are paired only up to the shorter list. Realisation is EV over base
            // times equity: EV 40, base 160 and equity 0.25 give 40 / 40 = 1.0. An equity under
            // kNoEquity yields NaN instead.
            const size_t n = std::min(equity->size(), ev->size());
            for (size_t h = 0; h < n; ++h) {
                const double e = (*equity)[h];
                const double v = (*ev)[h];
                r.eqr[p].push_back(e < kNoEquity ? std::nan("")
                                                 : round_for_page(v / (r.eqr_base[p] * e)));
            }
        }
    } else {
        // With a player empty, no per-hand values are computed and the rounded weights stand in as
        // the normaliser; equity, ev and eqr stay as two empty lists.
        r.normalizer = r.weights;
    }
    // Who acts, the strategy and the action values at a player's
    // node, and the number of actions.
    const quillet::GameTreeNode& node = game.current_node();
    const NodeKind kind = node_kind(game, node);
    if (kind == NodeKind::kPlayer) {
        const int player = node.acting_player();
        r.current_player = player == 0 ? "oop" : "ip";
        auto strategy = game.current_strategy();
        if (!strategy) return quillet::fail(strategy.error());
        r.strategy = rounded(*strategy);
        // Action values are skipped when either player is empty, so action_ev stays empty while
        // the strategy is still sent.
        if (r.is_empty == 0) {
            auto action_ev = game.action_expected_values(player);
            if (!action_ev) return quillet::fail(action_ev.error());
            r.action_ev = rounded(*action_ev);
        }
    } else {
        r.current_player = kind == NodeKind::kChance ? "chance" : "terminal";
    }
    // num_actions stays 0 at a chance node; terminal and all-in nodes still ask current_actions.
    if (kind != NodeKind::kChance) {
        auto actions = game.current_actions();
        if (!actions) return quillet::fail(actions.error());
        r.num_actions = actions->size();
    }
    return r;
}

Result<OrderedJson> game_get_results(Managed<PostFlopGame>& game) {
    auto locked = game.lock();
    auto results = game_results(*locked);
    if (!results) return quillet::fail(results.error());
    return to_json(*results);
}

}  // namespace varnel
