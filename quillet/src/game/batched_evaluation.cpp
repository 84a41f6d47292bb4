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

// One value per terminal of a batch, in one vector: the additions of all
// lanes are one instruction (two on a processor without AVX2).
using Lanes = double __attribute__((vector_size(kPayoffLanes * sizeof(double))));
using FloatLanes = float __attribute__((vector_size(kPayoffLanes * sizeof(float))));

// Up to kPayoffLanes terminals of one kind (folds, or unraked showdowns): what
// each is paid and where its values go. Lanes without a terminal read a zero
// reach.
struct Batch {
    std::size_t size = 0;
    std::array<const float*, kPayoffLanes> reach{};
    std::array<float*, kPayoffLanes> result{};
    Lanes first{};   // fold: the amount; showdown: win
    Lanes second{};  // showdown: lose
};

// The two players' hands, and the batch's opponent reach and values hand by
// hand, lane by lane. The reach has one more hand of zeros, at position
// opp_cards.size(), for a hand without a same-cards opponent; `reached` says
// which opponent hands some lane reaches.
struct LaneTables {
    std::span<const HoleCards> cards;
    std::span<const HoleCards> opp_cards;
    std::span<const std::uint16_t> same_hand;
    double* reach;
    std::uint8_t* reached;
    float* values;
};

// The lanes of hand j of a table of kPayoffLanes values per hand.
[[gnu::always_inline]] inline Lanes lanes_at(const double* table, std::size_t j) {
    Lanes v;
    std::memcpy(&v, table + j * kPayoffLanes, sizeof v);
    return v;
}

// The lanes' values of hand h, rounded to f32, stored or added.
[[gnu::always_inline]] inline void store_rounded(float* values, std::size_t h, Lanes v) {
    FloatLanes rounded = __builtin_convertvector(v, FloatLanes);
    std::memcpy(values + h * kPayoffLanes, &rounded, sizeof rounded);
}
[[gnu::always_inline]] inline void add_rounded(float* values, std::size_t h, Lanes v) {
    FloatLanes sum;
    std::memcpy(&sum, values + h * kPayoffLanes, sizeof sum);
    sum += __builtin_convertvector(v, FloatLanes);
    std::memcpy(values + h * kPayoffLanes, &sum, sizeof sum);
}

using FourFloats = float __attribute__((vector_size(16)));
using FourBits = std::uint32_t __attribute__((vector_size(16)));
using FourBytes = std::uint8_t __attribute__((vector_size(4)));
static_assert(kPayoffLanes == 4, "the transposes below are four by four");

// Rows a..d of four values each, turned into four columns.
[[gnu::always_inline]] inline std::array<FourFloats, 4> transpose(FourFloats a, FourFloats b,
                                                                  FourFloats c, FourFloats d) {
    FourFloats ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    FourFloats ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    FourFloats cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    FourFloats cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    return {__builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5),
            __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7),
            __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5),
            __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7)};
}

[[gnu::always_inline]] inline FourFloats load_four(const float* p) {
    FourFloats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Interleaves the lanes' reach (exact in f64), marks the opponent hands some
// lane reaches and clears the values.
void prepare_lanes(const LaneTables& t, const Batch& batch) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t opp_hands = t.opp_cards.size();
        const auto& rows = batch.reach;
        std::size_t j = 0;
        for (; j + 4 <= opp_hands; j += 4) {
            FourFloats a = load_four(rows[0] + j), b = load_four(rows[1] + j),
                       c = load_four(rows[2] + j), d = load_four(rows[3] + j);
            // A bit besides the sign: a reach that is not 0.
            FourBits bits = ((FourBits)a | (FourBits)b | (FourBits)c | (FourBits)d) & 0x7fffffffu;
            FourBytes reached = __builtin_convertvector(bits != 0u, FourBytes);
            std::memcpy(t.reached + j, &reached, sizeof reached);
            auto columns = transpose(a, b, c, d);
            for (std::size_t k = 0; k < 4; ++k) {
                Lanes wide = __builtin_convertvector(columns[k], Lanes);
                std::memcpy(t.reach + (j + k) * kPayoffLanes, &wide, sizeof wide);
            }
        }
        for (; j < opp_hands; ++j) {
            std::uint32_t bits = 0;
            for (std::size_t s = 0; s < kPayoffLanes; ++s) {
                bits |= std::bit_cast<std::uint32_t>(rows[s][j]) & 0x7fffffffu;
                t.reach[j * kPayoffLanes + s] = static_cast<double>(rows[s][j]);
            }
            t.reached[j] = bits != 0 ? 1 : 0;
        }
        for (std::size_t s = 0; s < kPayoffLanes; ++s) t.reach[opp_hands * kPayoffLanes + s] = 0.0;
        std::fill(t.values, t.values + t.cards.size() * kPayoffLanes, 0.0f);
    });
}

// Hands each kept lane's values to its terminal.
void hand_out_values(const LaneTables& t, const Batch& batch,
                     const std::array<bool, kPayoffLanes>& keep, float* spare) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::array<float*, kPayoffLanes> out;
        for (std::size_t s = 0; s < kPayoffLanes; ++s)
            out[s] = s < batch.size && keep[s] ? batch.result[s] : spare;
        std::size_t hands = t.cards.size();
        std::size_t h = 0;
        for (; h + 4 <= hands; h += 4) {
            const float* v = t.values + h * kPayoffLanes;
            auto rows = transpose(load_four(v), load_four(v + 4), load_four(v + 8),
                                  load_four(v + 12));
            for (std::size_t s = 0; s < kPayoffLanes; ++s) std::memcpy(out[s] + h, &rows[s], 16);
        }
        for (; h < hands; ++h) {
            for (std::size_t s = 0; s < kPayoffLanes; ++s) out[s][h] = t.values[h * kPayoffLanes + s];
        }
    });
}

// fold_payoffs for every lane: the opponent's reach summed per card in the
// order of its positions, then each valid hand's unblocked reach times the
// lane's amount. A lane whose opponent reach is all 0 keeps the zeros its
// terminal was filled with.
void fold_lanes(const Batch& batch, const LaneTables& t, std::span<const std::uint16_t> valid,
                std::span<const std::uint16_t> opp_valid, float* spare) {
    Lanes total{};
    with_vector_path([&]() __attribute__((always_inline)) {
        const HoleCards* __restrict cards = t.cards.data();
        const HoleCards* __restrict opp_cards = t.opp_cards.data();
        const double* __restrict reach = t.reach;
        float* __restrict values = t.values;
        // Positions ascend, so the hands that share a first card come in one
        // run: its sum stays in a register until the run ends.
        Lanes sums[kNumCards] = {};
        Card run_card = 0;
        Lanes run{};
        for (std::uint16_t j : opp_valid) {
            if (opp_cards[j].first != run_card) {
                sums[run_card] = run;
                run_card = opp_cards[j].first;
                run = sums[run_card];
            }
            Lanes r = lanes_at(reach, j);
            total += r;
            run += r;
            sums[opp_cards[j].second] += r;
        }
        sums[run_card] = run;
        std::size_t none = t.opp_cards.size();
        for (std::uint16_t h : valid) {
            std::uint16_t same = t.same_hand[h];
            Lanes same_reach = lanes_at(reach, same == kNoOpponentPosition ? none : same);
            store_rounded(values, h,
                          batch.first * (total + same_reach - sums[cards[h].first] -
                                         sums[cards[h].second]));
        }
    });
    std::array<bool, kPayoffLanes> keep;
    for (std::size_t s = 0; s < kPayoffLanes; ++s) keep[s] = total[s] != 0.0;
    hand_out_values(t, batch, keep, spare);
}

// One entry of a strength-sorted list, with the cards it holds.
struct SortedHand {
    std::uint16_t strength;
    std::uint16_t position;
    Card first;
    Card second;
};

// The opponent's entries of a showdown list that some lane reaches, in list
// order, between the list's sentinels; returns the number written. Adding 0
// changes no sum, so the sweeps may leave the others out.
std::size_t reached_entries(SortedHand* out, const LaneTables& t,
                            std::span<const StrengthRecord> opp_order) {
    out[0] = {opp_order.front().strength, 0, 0, 0};
    std::size_t n = 1;
    for (std::size_t k = 1; k + 1 < opp_order.size(); ++k) {
        StrengthRecord entry = opp_order[k];
        const HoleCards& cards = t.opp_cards[entry.position];
        out[n] = {entry.strength, entry.position, cards.first, cards.second};
        n += t.reached[entry.position] & 1;
    }
    out[n++] = {opp_order.back().strength, 0, 0, 0};
    return n;
}

// showdown_payoffs for every lane: ascending over the strength order, win x
// the weaker opponent reach; descending, lose x the stronger, added.
void showdown_lanes(const Batch& batch, const LaneTables& t,
                    std::span<const StrengthRecord> order,
                    std::span<const StrengthRecord> all_opp_order, float* spare) {
    if (order.size() < 2 || all_opp_order.size() < 2) return;
    SortedHand opp[kNumCardPairs + 2];
    std::size_t opp_count = reached_entries(opp, t, all_opp_order);
    with_vector_path([&]() __attribute__((always_inline)) {
        const StrengthRecord* __restrict list = order.data();
        const HoleCards* __restrict cards = t.cards.data();
        const double* __restrict reach = t.reach;
        float* __restrict values = t.values;
        const Lanes win = batch.first;
        const Lanes lose = batch.second;
        auto add = [&](const SortedHand& o, Lanes& total, Lanes* sums) __attribute__((always_inline)) {
            Lanes r = lanes_at(reach, o.position);
            total += r;
            sums[o.first] += r;
            sums[o.second] += r;
        };
        auto value = [&](std::size_t h, Lanes total, const Lanes* sums) __attribute__((always_inline)) {
            return total - sums[cards[h].first] - sums[cards[h].second];
        };
        std::size_t last = order.size() - 2;  // the last real entry
        Lanes sums[kNumCards] = {};
        Lanes total{};
        // The sentinels (0 and 65,535) stop the cursors.
        std::size_t k = 1;
        for (std::size_t i = 1; i <= last; ++i) {
            StrengthRecord entry = list[i];
            for (; opp[k].strength < entry.strength; ++k) add(opp[k], total, sums);
            store_rounded(values, entry.position, win * value(entry.position, total, sums));
        }

        std::fill(std::begin(sums), std::end(sums), Lanes{});
        total = Lanes{};
        k = opp_count - 2;
        for (std::size_t i = last; i >= 1; --i) {
            StrengthRecord entry = list[i];
            for (; opp[k].strength > entry.strength; --k) add(opp[k], total, sums);
            add_rounded(values, entry.position, lose * value(entry.position, total, sums));
        }
    });
    std::array<bool, kPayoffLanes> keep;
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
    int opp = 1 - player;
    const GameTreeNode& any = *terminals.front().node;
    const PlayerPositions& valid = valid_hands(game, any);
    const auto& order = game.showdown_order[card_pair_index(any.turn, any.river)];
    std::size_t hands = game.private_hands[player].size();
    std::size_t opp_hands = game.private_hands[opp].size();
    ScratchVector<double> reach((opp_hands + 1) * kPayoffLanes, kUnfilled);
    ScratchVector<std::uint8_t> reached(opp_hands, kUnfilled);
    ScratchVector<float> values(hands * kPayoffLanes, kUnfilled);
    ScratchVector<float> zero_reach(opp_hands, 0.0f);
    ScratchVector<float> spare(hands, kUnfilled);
    LaneTables tables{game.private_hands[player], game.private_hands[opp],
                      game.opponent_position[player], reach.data(), reached.data(),
                      values.data()};

    auto run = [&](Batch& batch, bool fold) {
        for (std::size_t s = batch.size; s < kPayoffLanes; ++s) batch.reach[s] = zero_reach.data();
        prepare_lanes(tables, batch);
        if (fold) {
            fold_lanes(batch, tables, valid[player], valid[opp], spare.data());
        } else {
            showdown_lanes(batch, tables, order[player], order[opp], spare.data());
        }
        batch.size = 0;
    };
    auto add = [](Batch& batch, const PendingTerminal& terminal, double first, double second) {
        batch.reach[batch.size] = terminal.opp_reach.data();
        batch.result[batch.size] = terminal.result.data();
        batch.first[batch.size] = first;
        batch.second[batch.size] = second;
        return ++batch.size == kPayoffLanes;
    };
    Batch folds;
    Batch showdowns;
    for (const PendingTerminal& terminal : terminals) {
        std::fill(terminal.result.begin(), terminal.result.end(), 0.0f);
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
