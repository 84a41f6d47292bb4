#include "src/commands/chance_reports.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <string>

#include "src/commands/game_queries.hpp"
#include "src/commands/game_results.hpp"

namespace varnel {

using quillet::PostFlopGame;
using quillet::Result;

namespace {

constexpr const char* kMissingLine = "The line after the dealt card is missing";
constexpr uint64_t kMostActionsOfANode =
    std::numeric_limits<decltype(quillet::GameTreeNode::num_actions)>::max();

// Σ values[h] × w[h] / Σ w[h] over the hands both lists hold, in 64 bits.
double weighted_average(const float* values, std::span<const float> w, size_t hands) {
    double sum = 0.0;
    double total = 0.0;
    for (size_t h = 0; h < std::min(hands, w.size()); ++h) {
        sum += double{values[h]} * w[h];
        total += w[h];
    }
    return sum / total;
}

// The number of actions the page may ask about at the node the line reaches.
Result<uint64_t> actions_at_node(const PostFlopGame& game) {
    if (node_kind(game, game.current_node()) == NodeKind::kChance) return uint64_t{0};
    auto actions = game.current_actions();
    if (!actions) return quillet::fail(actions.error());
    return uint64_t{actions->size()};
}

// The reports of card c, with the interpreter at the end of its line.
Result<void> report_card(PostFlopGame& game, int c, uint64_t num_actions,
                         GameChanceReportsResponse& r) {
    // Each player's weights after the zero cut, and their combinations.
    std::array<std::vector<float>, 2> cut;
    std::array<bool, 2> has_weight{};
    for (int p = 0; p < 2; ++p) {
        const std::span<const float> weights = game.weights_at_cursor(p);
        cut[p].assign(weights.begin(), weights.end());
        double combos = 0.0;
        for (float& w : cut[p]) {
            if (w < kWeightCut) w = 0.0f;
            combos += w;
        }
        r.combos[p][c] = round_for_page(combos);
        has_weight[p] = std::any_of(cut[p].begin(), cut[p].end(), [](float w) { return w != 0; });
    }
    // The weight cache after the card.
    if (auto cached = game.refresh_weight_cache(); !cached) return cached;
    // The strategy of the player to act, when that player holds weight.
    const quillet::GameTreeNode& node = game.current_node();
    if (node_kind(game, node) == NodeKind::kPlayer && has_weight[node.acting_player()]) {
        const int player = node.acting_player();
        auto strategy = game.current_strategy();
        if (!strategy) return quillet::fail(strategy.error());
        std::span<const float> w = cut[player];
        if (has_weight[1 - player]) {
            auto normalised = game.normalised_weights_at_cursor(player);
            if (!normalised) return quillet::fail(normalised.error());
            w = *normalised;
        }
        const size_t hands = game.num_hands(player);
        const uint64_t actions = std::min<uint64_t>(num_actions, strategy->size() / hands);
        for (uint64_t a = 0; a < actions; ++a) {
            r.strategy[c + kReportCards * a] =
                round_for_page(weighted_average(strategy->data() + a * hands, w, hands));
        }
    }
    // Equity, expected value and realisation, when both hold weight.
    if (!(has_weight[0] && has_weight[1])) {
        r.status[c] = 1;
        return {};
    }
    r.status[c] = 2;
    const std::vector<int32_t> base = eqr_base(game.starting_pot(), game.bets_at_cursor());
    for (int p = 0; p < 2; ++p) {
        auto equity = game.hand_equity(p);
        if (!equity) return quillet::fail(equity.error());
        auto ev = game.hand_expected_values(p);
        if (!ev) return quillet::fail(ev.error());
        auto w = game.normalised_weights_at_cursor(p);
        if (!w) return quillet::fail(w.error());
        const double e = weighted_average(equity->data(), *w, equity->size());
        const double v = weighted_average(ev->data(), *w, ev->size());
        r.equity[p][c] = round_for_page(e);
        r.ev[p][c] = round_for_page(v);
        r.eqr[p][c] = round_for_page(v / (e * base[p]));
    }
    return {};
}

}  // namespace

OrderedJson to_json(const GameChanceReportsResponse& r) {
    OrderedJson json;
    json["status"] = r.status;
    json["combos"] = r.combos;
    json["equity"] = r.equity;
    json["ev"] = r.ev;
    json["eqr"] = r.eqr;
    json["strategy"] = r.strategy;
    return json;
}

Result<GameChanceReportsResponse> chance_reports(PostFlopGame& game,
                                                 const std::vector<uint64_t>& append,
                                                 uint64_t num_actions) {
    // The cards that can come, on a set-up game.
    if (!game.is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    auto dealable = game.dealable_cards();
    if (!dealable) return quillet::fail(dealable.error());
    const uint64_t mask = *dealable;
    auto line_after = [&](int card) {
        std::vector<uint64_t> line = append;
        line[0] = static_cast<uint64_t>(card);
        return line;
    };

    // The page's count sizes the strategy list. Where cards are dealt,
    // bound it by the actions at the line's end (the same after every card:
    // each card repeats one subtree) before anything is allocated. Where none
    // is, the record is all zeros whatever the count, up to what any node holds.
    if (mask != 0 && append.empty()) return quillet::fail(kMissingLine);
    auto limit = mask == 0 ? Result<uint64_t>(kMostActionsOfANode)
                           : read_after_line(game, line_after(std::countr_zero(mask)),
                                             [&] { return actions_at_node(game); });
    if (!limit) return quillet::fail(limit.error());
    if (num_actions > *limit) {
        return quillet::fail("Too many actions: " + std::to_string(num_actions) +
                             (mask == 0 ? ", no node has more than " : ", the node has ") +
                             std::to_string(*limit));
    }

    GameChanceReportsResponse r;
    r.status.assign(kReportCards, 0);
    for (auto* list : {&r.combos, &r.equity, &r.ev, &r.eqr}) {
        list->assign(2, std::vector<double>(kReportCards, 0.0));
    }
    r.strategy.assign(num_actions * kReportCards, 0.0);
    // Each card's reports, after its line.
    for (int c = 0; c < kReportCards; ++c) {
        if (!(mask >> c & 1)) continue;
        auto reported = read_after_line(game, line_after(c),
                                        [&] { return report_card(game, c, num_actions, r); });
        if (!reported) return quillet::fail(reported.error());
    }
    return r;
}

Result<OrderedJson> game_get_chance_reports(Managed<PostFlopGame>& game, AppendIndices append,
                                            uint64_t num_actions) {
    auto locked = game.lock();
    auto reports = chance_reports(*locked, append.indices, num_actions);
    if (!reports) return quillet::fail(reports.error());
    return to_json(*reports);
}

}  // namespace varnel
