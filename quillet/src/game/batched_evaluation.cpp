#include "quillet/src/game/batched_evaluation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

namespace {

// Four lanes of a batch in one vector: their additions are one instruction
// (two on a processor without AVX2).
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using FloatQuad = float __attribute__((vector_size(4 * sizeof(float))));

// One value per terminal of a batch of N, in N / 4 vectors. A sweep's time
// goes to the latency of its running sums, so eight lanes, two independent
// chains of additions, take little more time than four: each vector is
// kept as its own value, as a vector twice the register's width is not.
template <std::size_t N>
struct Lanes {
    static_assert(N % 4 == 0, "lanes come in vectors of four");
    Quad quads[N / 4];

    double operator[](std::size_t s) const { return quads[s / 4][s % 4]; }
    void set(std::size_t s, double value) { quads[s / 4][s % 4] = value; }

    [[gnu::always_inline]] Lanes& operator+=(const Lanes& o) {
        for (std::size_t g = 0; g < N / 4; ++g) quads[g] += o.quads[g];
        return *this;
    }
    [[gnu::always_inline]] friend Lanes operator+(Lanes a, const Lanes& b) { return a += b; }
    [[gnu::always_inline]] friend Lanes operator-(Lanes a, const Lanes& b) {
        for (std::size_t g = 0; g < N / 4; ++g) a.quads[g] -= b.quads[g];
        return a;
    }
    [[gnu::always_inline]] friend Lanes operator*(Lanes a, const Lanes& b) {
        for (std::size_t g = 0; g < N / 4; ++g) a.quads[g] *= b.quads[g];
        return a;
    }
};

// The lanes' reach of one opponent hand, as stored.
template <std::size_t N>
struct FloatLanes {
    FloatQuad quads[N / 4];
};

// Lanes in a batch of fewer terminals, where the wide one would add mostly
// zeros.
constexpr std::size_t kNarrowLanes = 4;
static_assert(kPayoffLanes % kNarrowLanes == 0, "lanes are transposed four at a time");

// Up to N terminals of one kind (folds, or unraked showdowns): what each is
// paid and where its values go. Lanes without a terminal read a zero reach.
template <std::size_t N>
struct Batch {
    std::size_t size = 0;
    std::array<const PendingTerminal*, N> pending{};
    std::array<const float*, N> reach{};
    std::array<float*, N> result{};
    Lanes<N> first{};   // fold: the amount; showdown: win
    Lanes<N> second{};  // showdown: lose
};

// The first N lanes of a wider batch.
template <std::size_t N, std::size_t Wide>
Batch<N> narrowed(const Batch<Wide>& wide) {
    Batch<N> batch;
    batch.size = wide.size;
    for (std::size_t s = 0; s < N; ++s) {
        batch.pending[s] = wide.pending[s];
        batch.reach[s] = wide.reach[s];
        batch.result[s] = wide.result[s];
        batch.first.set(s, wide.first[s]);
        batch.second.set(s, wide.second[s]);
    }
    return batch;
}

// The two players' hands, and the batch's values hand by hand, lane by lane.
struct LaneHands {
    std::span<const HoleCards> cards;
    std::span<const HoleCards> opp_cards;
    std::span<const std::uint16_t> same_hand;
    float* values;
};

// The lanes' reach of opponent hand j.
template <std::size_t N>
[[gnu::always_inline]] inline FloatLanes<N> gather(const float* const* reach, std::size_t j) {
    FloatLanes<N> v;
    for (std::size_t g = 0; g < N / 4; ++g) {
        const float* const* r = reach + 4 * g;
        v.quads[g] = FloatQuad{r[0][j], r[1][j], r[2][j], r[3][j]};
    }
    return v;
}

// The lanes' reach in f64 (exact). Written element by element because GCC
// turns __builtin_convertvector of this width into two half-width
// conversions and an insert, while this form is one instruction under AVX.
template <std::size_t N>
[[gnu::always_inline]] inline Lanes<N> widen(const FloatLanes<N>& v) {
    Lanes<N> wide;
    for (std::size_t g = 0; g < N / 4; ++g) {
        FloatQuad q = v.quads[g];
        wide.quads[g] = Quad{q[0], q[1], q[2], q[3]};
    }
    return wide;
}

// The lanes' values of hand h, rounded to f32, stored or added.
template <std::size_t N>
[[gnu::always_inline]] inline void store_rounded(float* values, std::size_t h, const Lanes<N>& v) {
    for (std::size_t g = 0; g < N / 4; ++g) {
        FloatQuad rounded = __builtin_convertvector(v.quads[g], FloatQuad);
        std::memcpy(values + h * N + 4 * g, &rounded, sizeof rounded);
    }
}
template <std::size_t N>
[[gnu::always_inline]] inline void add_rounded(float* values, std::size_t h, const Lanes<N>& v) {
    for (std::size_t g = 0; g < N / 4; ++g) {
        FloatQuad sum;
        std::memcpy(&sum, values + h * N + 4 * g, sizeof sum);
        sum += __builtin_convertvector(v.quads[g], FloatQuad);
        std::memcpy(values + h * N + 4 * g, &sum, sizeof sum);
    }
}

[[gnu::always_inline]] inline FloatQuad load_four(const float* p) {
    FloatQuad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rows a..d of four values each, turned into four columns.
[[gnu::always_inline]] inline std::array<FloatQuad, 4> transpose(FloatQuad a, FloatQuad b,
                                                                 FloatQuad c, FloatQuad d) {
    FloatQuad ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    FloatQuad ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    FloatQuad cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    FloatQuad cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    return {__builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5),
            __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7),
            __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5),
            __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7)};
}

template <std::size_t N>
void zero_result(const Batch<N>& batch, std::size_t lane, std::size_t hands) {
    std::fill(batch.result[lane], batch.result[lane] + hands, 0.0f);
}

// Hands each kept lane's values to its terminal; the others' terminals get
// zeros.
template <std::size_t N>
void hand_out_values(const LaneHands& t, const Batch<N>& batch, const std::array<bool, N>& keep,
                     float* spare) {
    for (std::size_t s = 0; s < batch.size; ++s) {
        if (!keep[s]) zero_result(batch, s, t.cards.size());
    }
    with_vector_path([&]() __attribute__((always_inline)) {
        auto out = [&](std::size_t s) {
            return s < batch.size && keep[s] ? batch.result[s] : spare;
        };
        const float* values = t.values;
        std::size_t hands = t.cards.size();
        // Four lanes at a time. Locals, not an array: the stores are byte
        // copies, which could alias an array of pointers and would make every
        // row's pointer a reload.
        for (std::size_t g = 0; g < N; g += 4) {
            float* out0 = out(g);
            float* out1 = out(g + 1);
            float* out2 = out(g + 2);
            float* out3 = out(g + 3);
            std::size_t h = 0;
            for (; h + 4 <= hands; h += 4) {
                const float* v = values + h * N + g;
                auto rows = transpose(load_four(v), load_four(v + N), load_four(v + 2 * N),
                                      load_four(v + 3 * N));
                std::memcpy(out0 + h, &rows[0], sizeof rows[0]);
                std::memcpy(out1 + h, &rows[1], sizeof rows[1]);
                std::memcpy(out2 + h, &rows[2], sizeof rows[2]);
                std::memcpy(out3 + h, &rows[3], sizeof rows[3]);
            }
            for (; h < hands; ++h) {
                const float* v = values + h * N + g;
                out0[h] = v[0];
                out1[h] = v[1];
                out2[h] = v[2];
                out3[h] = v[3];
            }
        }
    });
}

// fold_payoffs for every lane: the opponent's reach summed per card in the
// order of its positions, then each valid hand's unblocked reach times the
// lane's amount. A lane whose opponent reach is all 0 gets zeros.
template <std::size_t N>
void fold_lanes(const Batch<N>& batch, const LaneHands& t, std::span<const std::uint16_t> valid,
                std::span<const std::uint16_t> opp_valid, float* spare) {
    Lanes<N> reached{};
    with_vector_path([&]() __attribute__((always_inline)) {
        // Locals for everything the loops read: their stores are byte copies,
        // which could alias anything reached through a reference.
        const HoleCards* __restrict cards = t.cards.data();
        const HoleCards* __restrict opp_cards = t.opp_cards.data();
        const std::uint16_t* __restrict same_hand = t.same_hand.data();
        std::array<const float*, N> reach = batch.reach;
        const Lanes<N> amount = batch.first;
        float* __restrict values = t.values;
        // Positions ascend, so the hands that share a first card come in one
        // run: its sum stays in a register until the run ends.
        Lanes<N> sums[kNumCards] = {};
        Lanes<N> total{};
        Card run_card = 0;
        Lanes<N> run{};
        for (std::uint16_t j : opp_valid) {
            if (opp_cards[j].first != run_card) {
                sums[run_card] = run;
                run_card = opp_cards[j].first;
                run = sums[run_card];
            }
            Lanes<N> r = widen(gather<N>(reach.data(), j));
            total += r;
            run += r;
            sums[opp_cards[j].second] += r;
        }
        sums[run_card] = run;
        std::fill(values, values + t.cards.size() * N, 0.0f);
        for (std::uint16_t h : valid) {
            std::uint16_t same = same_hand[h];
            Lanes<N> same_reach{};
            if (same != kNoOpponentPosition) same_reach = widen(gather<N>(reach.data(), same));
            store_rounded(
                values, h,
                amount * (total + same_reach - sums[cards[h].first] - sums[cards[h].second]));
        }
        reached = total;
    });
    std::array<bool, N> keep;
    for (std::size_t s = 0; s < N; ++s) keep[s] = reached[s] != 0.0;
    hand_out_values(t, batch, keep, spare);
}

// One opponent entry of a showdown list: its strength, cards and the lanes'
// reach.
template <std::size_t N>
struct LaneOpponent {
    FloatLanes<N> reach;
    std::uint16_t strength;
    Card first;
    Card second;
};

// The opponent's entries of a showdown list that some lane reaches, in list
// order, between the list's sentinels; returns the number written. Adding 0
// changes no sum, so the sweeps may leave the others out.
template <std::size_t N>
std::size_t reached_entries(LaneOpponent<N>* out, const Batch<N>& batch, const LaneHands& t,
                            std::span<const StrengthRecord> opp_order) {
    std::size_t written = 0;
    with_vector_path([&]() __attribute__((always_inline)) {
        std::array<const float*, N> reach = batch.reach;
        const StrengthRecord* list = opp_order.data();
        const HoleCards* opp_cards = t.opp_cards.data();
        std::size_t last = opp_order.size() - 1;
        // A local count: the entries' stores could alias a captured one.
        std::size_t n = 0;
        out[n++] = {{}, list[0].strength, 0, 0};
        for (std::size_t k = 1; k < last; ++k) {
            StrengthRecord entry = list[k];
            const HoleCards& cards = opp_cards[entry.position];
            FloatLanes<N> r = gather<N>(reach.data(), entry.position);
            out[n] = {r, entry.strength, cards.first, cards.second};
            // A bit besides the signs, in any pair of lanes: a reach that is
            // not 0.
            std::uint64_t pairs[N / 2];
            std::memcpy(pairs, &r, sizeof pairs);
            std::uint64_t any = 0;
            for (std::uint64_t pair : pairs) any |= pair;
            n += (any & 0x7fffffff7fffffffu) != 0 ? 1 : 0;
        }
        out[n++] = {{}, list[last].strength, 0, 0};
        written = n;
    });
    return written;
}

// showdown_payoffs for every lane: ascending over the strength order, win x
// the weaker opponent reach; descending, lose x the stronger, added.
template <std::size_t N>
void showdown_lanes(const Batch<N>& batch, const LaneHands& t,
                    std::span<const StrengthRecord> order,
                    std::span<const StrengthRecord> all_opp_order, float* spare) {
    if (order.size() < 2 || all_opp_order.size() < 2) {
        for (std::size_t s = 0; s < batch.size; ++s) zero_result(batch, s, t.cards.size());
        return;
    }
    LaneOpponent<N> opp[kNumCardPairs + 2];
    std::size_t opp_count = reached_entries(opp, batch, t, all_opp_order);
    with_vector_path([&]() __attribute__((always_inline)) {
        const StrengthRecord* __restrict list = order.data();
        const LaneOpponent<N>* __restrict entries = opp;
        const HoleCards* __restrict cards = t.cards.data();
        float* __restrict values = t.values;
        const Lanes<N> win = batch.first;
        const Lanes<N> lose = batch.second;
        auto add = [&](const LaneOpponent<N>& o, Lanes<N>& total, Lanes<N>* sums)
            __attribute__((always_inline)) {
            Lanes<N> r = widen(o.reach);
            total += r;
            sums[o.first] += r;
            sums[o.second] += r;
        };
        auto value = [&](std::size_t h, Lanes<N> total, const Lanes<N>* sums)
            __attribute__((always_inline)) {
            return total - sums[cards[h].first] - sums[cards[h].second];
        };
        std::size_t last = order.size() - 2;  // the last real entry
        Lanes<N> sums[kNumCards] = {};
        Lanes<N> total{};
        std::fill(values, values + t.cards.size() * N, 0.0f);
        // The sentinels (0 and 65,535) stop the cursors.
        std::size_t k = 1;
        for (std::size_t i = 1; i <= last; ++i) {
            StrengthRecord entry = list[i];
            for (; entries[k].strength < entry.strength; ++k) add(entries[k], total, sums);
            store_rounded(values, entry.position, win * value(entry.position, total, sums));
        }

        std::fill(std::begin(sums), std::end(sums), Lanes<N>{});
        total = Lanes<N>{};
        k = opp_count - 2;
        for (std::size_t i = last; i >= 1; --i) {
            StrengthRecord entry = list[i];
            for (; entries[k].strength > entry.strength; --k) add(entries[k], total, sums);
            add_rounded(values, entry.position, lose * value(entry.position, total, sums));
        }
    });
    std::array<bool, N> keep;
    keep.fill(true);
    hand_out_values(t, batch, keep, spare);
}

}  // namespace

void river_terminal_payoffs(const PostFlopGame& game, int player,
                            std::span<const PendingTerminal> terminals) {
    if (game.bunching_dead_cards != 0) {
        for (const PendingTerminal& terminal : terminals) {
            terminal_payoffs_bunching(game, terminal.result, *terminal.node, player,
                                      terminal.opp_reach);
        }
        return;
    }
    if (terminals.empty()) return;
    if (terminals.size() == 1) {
        // A runout's showdown, often: no batch, and none of its buffers.
        const PendingTerminal& terminal = terminals.front();
        terminal_payoffs(game, terminal.result, *terminal.node, player, terminal.opp_reach);
        return;
    }
    int opp = 1 - player;
    const GameTreeNode& any = *terminals.front().node;
    const PlayerPositions& valid = valid_hands(game, any);
    const auto& order = game.showdown_order[card_pair_index(any.turn, any.river)];
    std::size_t hands = game.private_hands[player].size();
    ScratchVector<float> values(hands * kPayoffLanes, kUnfilled);
    ScratchVector<float> zero_reach(game.private_hands[opp].size(), 0.0f);
    ScratchVector<float> spare(hands, kUnfilled);
    LaneHands lane_hands{game.private_hands[player], game.private_hands[opp],
                         game.opponent_position[player], values.data()};

    auto evaluate = [&]<std::size_t N>(Batch<N>& batch, bool fold) {
        for (std::size_t s = batch.size; s < N; ++s) batch.reach[s] = zero_reach.data();
        if (fold) {
            fold_lanes(batch, lane_hands, valid[player], valid[opp], spare.data());
        } else {
            showdown_lanes(batch, lane_hands, order[player], order[opp], spare.data());
        }
    };
    auto run = [&](Batch<kPayoffLanes>& batch, bool fold) {
        if (batch.size == 1) {
            // Alone, a terminal is cheaper by itself than as one lane of many.
            const PendingTerminal& terminal = *batch.pending[0];
            terminal_payoffs(game, terminal.result, *terminal.node, player, terminal.opp_reach);
        } else if (batch.size <= kNarrowLanes) {
            Batch<kNarrowLanes> narrow = narrowed<kNarrowLanes>(batch);
            evaluate(narrow, fold);
        } else {
            evaluate(batch, fold);
        }
        batch.size = 0;
    };
    auto add = [](Batch<kPayoffLanes>& batch, const PendingTerminal& terminal, double first,
                  double second) {
        batch.pending[batch.size] = &terminal;
        batch.reach[batch.size] = terminal.opp_reach.data();
        batch.result[batch.size] = terminal.result.data();
        batch.first.set(batch.size, first);
        batch.second.set(batch.size, second);
        return ++batch.size == kPayoffLanes;
    };
    Batch<kPayoffLanes> folds;
    Batch<kPayoffLanes> showdowns;
    for (const PendingTerminal& terminal : terminals) {
        TerminalStakes stakes = terminal_stakes(game, *terminal.node, player);
        if (stakes.fold) {
            if (add(folds, terminal, stakes.amount, 0.0)) run(folds, true);
        } else if (!stakes.raked) {
            if (add(showdowns, terminal, stakes.win, stakes.lose)) run(showdowns, false);
        } else {
            terminal_payoffs(game, terminal.result, *terminal.node, player, terminal.opp_reach);
        }
    }
    if (folds.size != 0) run(folds, true);
    if (showdowns.size != 0) run(showdowns, false);
}

}  // namespace quillet
