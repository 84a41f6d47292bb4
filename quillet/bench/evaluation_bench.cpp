// Terminal payoffs on a river board with two full ranges (1,081 hands each):
// one showdown (unraked and raked) and one fold evaluation, against the floor
// they are measured by, a single linear pass over the two strength-sorted
// lists with the per-card sums. Items are hands of both players, so
// items_per_second gives the cost per hand. The sparse showdown gives 65% of
// the opponent's hands reach 0, the share measured at the showdowns of the
// turn study spot (regret matching leaves most hands out of most lines).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "quillet/src/card.hpp"
#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/hand_tables.hpp"
#include "quillet/src/range.hpp"

namespace quillet {
namespace {

struct RiverSpot {
    std::array<PrivateHands, 2> hands;
    HandTables tables;
    std::vector<float> opp_reach;
    std::vector<float> sparse_reach;
    std::vector<float> result;
    // Picks this board's rows in the tables' per-board arrays (showdown_order and
    // hands_unblocked_river), keyed by the turn and river pair.
    int board_index;

    RiverSpot() {
        std::array<Card, 3> flop = {*card_from_string("Qs"), *card_from_string("Jh"),
                                    *card_from_string("2h")};
        Card turn = *card_from_string("8d");
        Card river = *card_from_string("3s");
        Range full;
        full.weights.fill(1.0f);
        CardSet board = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]) |
                        card_mask(turn) | card_mask(river);
        // Both lists come from the same full range with the five board cards removed, so each
        // holds C(47,2) = 1,081 hands, 2,162 in all.
        hands = {full.live_hands(board), full.live_hands(board)};
        tables = build_hand_tables(flop, turn, river, hands, {full, full});
        board_index = card_pair_index(turn, river);
        // A fixed seed gives the same reach values on every run, so timings from different runs
        // measure the same input.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        opp_reach.resize(hands[1].size());
        for (float& r : opp_reach) r = weight(rng);
        // The sparse copy is drawn after the dense values from the same generator, so every entry
        // is either zeroed (chance 0.65) or keeps its dense value. About 700 of the 1,081 entries
        // end at 0.
        std::bernoulli_distribution zero(0.65);
        sparse_reach = opp_reach;
        for (float& r : sparse_reach) r = zero(rng) ? 0.0f : r;
        result.resize(hands[0].size());
    }

    // Player 0's hands paid against player 1's dense reach. The sparse benchmark swaps only the
    // reach.
    PayoffHands payoff_hands() const {
        return {hands[0].cards, hands[1].cards, tables.opponent_position[0], opp_reach};
    }
    std::span<const StrengthRecord> order(int p) const {
        return tables.showdown_order[board_index][p];
    }
    std::int64_t both_hands() const {
        return static_cast<std::int64_t>(hands[0].size() + hands[1].size());
    }
};

// The spot is built on the first call, before any timed loop, and then shared by every benchmark.
// Its set-up never counts in a timing.
const RiverSpot& spot() {
    static const RiverSpot instance;
    return instance;
}

// The floor makes two passes. The first sums player 1's reach overall and per card. The second
// gives each hand of player 0 the total minus the reach on its two cards. This is the least work a
// payoff over sorted lists can do.
void BM_LinearPassFloor(benchmark::State& state) {
    const RiverSpot& s = spot();
    std::vector<float> result(s.result.size());
    for (auto _ : state) {
        double sums[kNumCards] = {};
        double total = 0.0;
        for (StrengthRecord e : s.order(1)) {
            // Records of strength 0 or 65535 are skipped in both passes. They add nothing to the
            // sums and leave their result entry unwritten.
            if (e.strength == 0 || e.strength == 65535) continue;
            const HoleCards& c = s.hands[1].cards[e.position];
            double r = s.opp_reach[e.position];
            total += r;
            // For example, an opponent hand with reach 0.4 adds 0.4 to the total and to each of
            // its two cards' sums. A player hand holding either card then gets 0.4 less.
            sums[c.first] += r;
            sums[c.second] += r;
        }
        for (StrengthRecord e : s.order(0)) {
            if (e.strength == 0 || e.strength == 65535) continue;
            const HoleCards& c = s.hands[0].cards[e.position];
            result[e.position] = static_cast<float>(total - sums[c.first] - sums[c.second]);
        }
        // These calls keep the compiler from dropping result writes that are never read.
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    // Each iteration counts every hand of both players, 2,162 items, so items_per_second converts
    // to a cost per hand.
    state.SetItemsProcessed(state.iterations() * s.both_hands());
}
BENCHMARK(BM_LinearPassFloor);

void BM_ShowdownPayoffs(benchmark::State& state) {
    const RiverSpot& s = spot();
    std::vector<float> result(s.result.size());
    PayoffHands hands = s.payoff_hands();
    for (auto _ : state) {
        showdown_payoffs(result, hands, s.order(0), s.order(1), 0.01, -0.01);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.both_hands());
}
BENCHMARK(BM_ShowdownPayoffs);

void BM_ShowdownPayoffsSparse(benchmark::State& state) {
    const RiverSpot& s = spot();
    std::vector<float> result(s.result.size());
    PayoffHands hands = s.payoff_hands();
    // Only the opponent's reach differs from the dense benchmark. The gap between the two timings
    // is what the zeros save.
    hands.opp_reach = s.sparse_reach;
    for (auto _ : state) {
        showdown_payoffs(result, hands, s.order(0), s.order(1), 0.01, -0.01);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.both_hands());
}
BENCHMARK(BM_ShowdownPayoffsSparse);

void BM_RakedShowdownPayoffs(benchmark::State& state) {
    const RiverSpot& s = spot();
    std::vector<float> result(s.result.size());
    PayoffHands hands = s.payoff_hands();
    for (auto _ : state) {
        raked_showdown_payoffs(result, hands, s.order(0), s.order(1), 0.0095, -0.01, -0.00025);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.both_hands());
}
BENCHMARK(BM_RakedShowdownPayoffs);

void BM_FoldPayoffs(benchmark::State& state) {
    const RiverSpot& s = spot();
    std::vector<float> result(s.result.size());
    PayoffHands hands = s.payoff_hands();
    // The hands left live by this river board, one list per player.
    const auto& valid = s.tables.hands_unblocked_river[s.board_index];
    for (auto _ : state) {
        fold_payoffs(result, hands, valid[0], valid[1], 0.01);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.both_hands());
}
BENCHMARK(BM_FoldPayoffs);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
