#include "quillet/src/bunching.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "quillet/src/combination.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/set_table.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

namespace {

constexpr int kOffFlopCards = 49;
// A parallel task does at most about a million additions, so that one step
// (a hundredth of a table) splits into dozens of tasks for the pool to balance,
// and at least a few hundred indices, so that the task spawn stays cheap.
constexpr std::uint64_t kTaskWork = std::uint64_t{1} << 20;
constexpr std::uint64_t kTasksPerCall = 64;
constexpr std::uint64_t kMinPiece = 256;

// Calls f(lo, hi) for consecutive pieces of [begin, end), in parallel inside a
// pool. `work_per_index` sizes the pieces.
template <class F>
void for_each_piece(std::uint64_t begin, std::uint64_t end, std::uint64_t work_per_index, F&& f) {
    if (begin >= end) return;
    const std::uint64_t piece =
        std::max(kMinPiece, std::min(kTaskWork / work_per_index, (end - begin) / kTasksPerCall));
    const std::uint64_t count = (end - begin + piece - 1) / piece;
    parallel_for_each(0, count, [&](std::size_t i) {
        const std::uint64_t lo = begin + i * piece;
        f(lo, std::min(end, lo + piece));
    });
}

struct Slice {
    std::uint64_t begin;
    std::uint64_t end;
};

// Step `step` of `steps` equal steps over a table of `size` entries; computed
// in f64 and truncated, so the end of one step is the start of the next and
// the last end is the size.
Slice step_slice(std::uint64_t size, int step, int steps) {
    auto at = [&](int s) {
        return static_cast<std::uint64_t>(static_cast<double>(s) * static_cast<double>(size) /
                                          static_cast<double>(steps));
    };
    return {at(step), at(step + 1)};
}

template <class Table>
void release(Table& table) {
    Table().swap(table);
}

Error memory_error(std::uint64_t needed, std::uint64_t available) {
    return fail("Not enough memory for the bunching tables: " + std::to_string(needed) +
                " bytes needed, " + std::to_string(available) + " bytes available");
}

// Runs `allocate` when `needed` bytes fit the available memory; a refusal by
// the system is reported the same way. `allocate` must leave nothing behind
// when it throws.
template <class F>
Result<void> guarded_allocation(std::uint64_t needed, std::uint64_t available, F&& allocate) {
    if (needed > available) return memory_error(needed, available);
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory for the bunching tables: " + std::to_string(needed) +
                    " bytes could not be allocated");
    }
    return {};
}

}  // namespace

BunchingData::BunchingData(std::vector<Range> fold_ranges, std::array<Card, 3> flop)
    : fold_ranges_(std::move(fold_ranges)), flop_(flop) {
    if (fold_ranges_.empty() || fold_ranges_.size() > kMaxFolded) {
        broken_invariant("assertion failed: 1 <= fold_ranges.len() <= 4");
    }
    if (!(flop_[0] < flop_[1] && flop_[1] < flop_[2] && flop_[2] < kNumCards)) {
        broken_invariant("assertion failed: flop[0] < flop[1] && flop[1] < flop[2]");
    }
}

std::span<const double> BunchingData::deal_weights() const {
    if (num_folded() == 4) return deal_weights8_;
    return superset_sums_[2 * num_folded()];
}

int BunchingData::card_index(Card card) const {
    if (card >= kNumCards || card == flop_[0] || card == flop_[1] || card == flop_[2]) {
        broken_invariant("assertion failed: card is off the flop");
    }
    return card - (flop_[0] < card) - (flop_[1] < card) - (flop_[2] < card);
}

std::uint64_t BunchingData::index_mask(CardSet cards) const {
    if ((cards & (card_mask(flop_[0]) | card_mask(flop_[1]) | card_mask(flop_[2]))) != 0 ||
        cards >> kNumCards != 0) {
        broken_invariant("assertion failed: cards are off the flop");
    }
    // Drop each flop bit by moving the bits above it down one place; the
    // highest flop card first, so the lower ones keep their places.
    for (int i = 2; i >= 0; --i) {
        const CardSet below = card_mask(flop_[i]) - 1;
        cards = (cards & below) | ((cards >> 1) & ~below);
    }
    return cards;
}

std::vector<double> BunchingData::pair_table(const Range& range) const {
    std::vector<double> table(binomial(kOffFlopCards, 2), 0.0);
    const CardSet flop = card_mask(flop_[0]) | card_mask(flop_[1]) | card_mask(flop_[2]);
    int pair = 0;
    for (Card c1 = 0; c1 < kNumCards; ++c1) {
        for (Card c2 = c1 + 1; c2 < kNumCards; ++c2, ++pair) {
            const float x = range.weights[pair];
            if (x == 0.0f || ((card_mask(c1) | card_mask(c2)) & flop) != 0) continue;
            table[binomial(card_index(c1), 1) + binomial(card_index(c2), 2)] = x;
        }
    }
    return table;
}

std::vector<double> BunchingData::pair_product_table(const Range& x, const Range& y) const {
    const std::vector<double> fx = pair_table(x), fy = pair_table(y);
    std::vector<double> table(binomial(kOffFlopCards, 4), 0.0);
    for_each_piece(0, table.size(), binomial(4, 2), [&](std::uint64_t lo, std::uint64_t hi) {
        disjoint_product(2, 2, fx, fy, kOffFlopCards, table, lo, hi);
    });
    return table;
}

Result<void> BunchingData::advance_progress(std::uint8_t phase, std::uint8_t percent,
                                            std::uint64_t available_memory) {
    if (phase != phase_ || percent != percent_ || complete()) return fail("Invalid state");
    const int n = num_folded();
    switch (phase) {
        case 0: {
            if (auto started = start(available_memory); !started.ok()) return started;
            phase_ = 1;
            percent_ = 0;
            return {};
        }
        case 1: {
            if (percent == 100) {
                if (auto ok = allocate_superset_sums(available_memory); !ok.ok()) return ok;
                phase_ = 2;
                percent_ = 0;
                return {};
            }
            if (n == 1) {
                // One player's deal weights are the pair table itself.
                if (percent == 0) {
                    std::copy(factor_a_.begin(), factor_a_.end(), superset_sums_[2].begin());
                }
            } else {
                const Slice s = step_slice(binomial(kOffFlopCards, 2 * n), percent, 100);
                combine_step(s.begin, s.end);
            }
            if (++percent_ == 100) {
                release(factor_a_);
                release(factor_b_);
            }
            return {};
        }
        case 2: {
            if (percent == 100) {
                if (auto ok = allocate_avoiding_weights(available_memory); !ok.ok()) return ok;
                phase_ = 3;
                percent_ = 0;
                return {};
            }
            const int top = std::min(2 * n - 1, 6);
            const Slice s = step_slice(binomial(kOffFlopCards, top), percent, 100);
            superset_step(s.begin, s.end);
            if (percent == 99) finish_superset_sums();
            if (++percent_ == 100 && n == 4) release(deal_weights8_);
            return {};
        }
        default: {
            // The 4-card table in one step, the 5-card table in six and the
            // 6-card table in 93, roughly in proportion to their sizes.
            if (percent == 0) {
                avoiding_step(4, 0, binomial(kOffFlopCards, 4));
            } else if (percent <= 6) {
                const Slice s = step_slice(binomial(kOffFlopCards, 5), percent - 1, 6);
                avoiding_step(5, s.begin, s.end);
            } else {
                const Slice s = step_slice(binomial(kOffFlopCards, 6), percent - 7, 93);
                avoiding_step(6, s.begin, s.end);
            }
            if (++percent_ == 100) {
                for (auto& table : superset_sums_) release(table);
            }
            return {};
        }
    }
}

// Phase 0: the two operands of the combination and the zero-filled deal
// weights it fills.
Result<void> BunchingData::start(std::uint64_t available_memory) {
    const int n = num_folded();
    const std::uint64_t deals = binomial(kOffFlopCards, 2 * n);
    const std::uint64_t operands = n <= 2 ? binomial(kOffFlopCards, 2) * n
                                          : binomial(kOffFlopCards, 4) * (n == 4 ? 2 : 1) +
                                                binomial(kOffFlopCards, 2) * (n == 3 ? 1 : 0);
    auto result = guarded_allocation((deals + operands) * sizeof(double), available_memory, [&] {
        try {
            switch (n) {
                case 1:
                    factor_a_ = pair_table(fold_ranges_[0]);
                    break;
                case 2:
                    factor_a_ = pair_table(fold_ranges_[0]);
                    factor_b_ = pair_table(fold_ranges_[1]);
                    break;
                case 3:
                    factor_a_ = pair_product_table(fold_ranges_[0], fold_ranges_[1]);
                    factor_b_ = pair_table(fold_ranges_[2]);
                    break;
                default:
                    factor_a_ = pair_product_table(fold_ranges_[0], fold_ranges_[1]);
                    factor_b_ = pair_product_table(fold_ranges_[2], fold_ranges_[3]);
                    break;
            }
            if (n == 4) {
                deal_weights8_ = ZeroedTable<double>(deals);
            } else {
                superset_sums_[2 * n] = ZeroedTable<double>(deals);
            }
        } catch (...) {
            release(factor_a_);
            release(factor_b_);
            throw;
        }
    });
    // Only positive second operands take part in a combination.
    for (double& b : factor_b_) {
        if (!(b > 0.0)) b = 0.0;
    }
    return result;
}

// Deal weights of the sets with index in [begin, end): each is the sum of
// factor_a[A] × factor_b[B] over its splits into disjoint A and B.
void BunchingData::combine_step(std::uint64_t begin, std::uint64_t end) {
    const int n = num_folded();
    const int ka = n == 2 ? 2 : 4;
    const int kb = n == 4 ? 4 : 2;
    std::span<double> deals =
        n == 4 ? std::span<double>(deal_weights8_) : std::span<double>(superset_sums_[2 * n]);
    for_each_piece(begin, end, binomial(ka + kb, ka), [&](std::uint64_t lo, std::uint64_t hi) {
        disjoint_product(ka, kb, factor_a_, factor_b_, kOffFlopCards, deals, lo, hi);
    });
}

Result<void> BunchingData::allocate_superset_sums(std::uint64_t available_memory) {
    const int n = num_folded();
    const int top = std::min(2 * n - 1, 6);
    std::uint64_t cells = 0;
    for (int k = 0; k <= top; ++k) cells += binomial(kOffFlopCards, k);
    return guarded_allocation(cells * sizeof(double), available_memory, [&] {
        std::array<ZeroedTable<double>, 7> tables;
        for (int k = 0; k <= top; ++k) tables[k] = ZeroedTable<double>(binomial(kOffFlopCards, k));
        for (int k = 0; k <= top; ++k) superset_sums_[k].swap(tables[k]);
    });
}

// The largest superset sums (size min(2n - 1, 6)) gathered straight from the
// deal weights, for the sets with index in [begin, end). For n = 4 that skips
// the 7-card sums and their 687 MB: each 6-card set adds up the 903 8-card
// sets above it.
void BunchingData::superset_step(std::uint64_t begin, std::uint64_t end) {
    const int n = num_folded();
    const int top = std::min(2 * n - 1, 6);
    const int extra = 2 * n - top;
    std::span<const double> deals = deal_weights();
    for_each_piece(begin, end, binomial(kOffFlopCards - top, extra),
                   [&](std::uint64_t lo, std::uint64_t hi) {
                       superset_sum(top, extra, deals, kOffFlopCards, superset_sums_[top], lo, hi);
                   });
}

// The smaller superset sums, each from the next larger: summing the sums of
// S ∪ {c} over the cards c outside S counts every deal D ⊇ S once for each of
// its |D \ S| = 2n - |S| cards outside S.
void BunchingData::finish_superset_sums() {
    const int n = num_folded();
    const int top = std::min(2 * n - 1, 6);
    for (int k = top - 1; k >= 0; --k) {
        const double multiplicity = 2 * n - k;
        std::span<const double> above = superset_sums_[k + 1];
        std::span<double> sums = superset_sums_[k];
        for_each_piece(0, sums.size(), kOffFlopCards - k, [&](std::uint64_t lo, std::uint64_t hi) {
            superset_sum(k, 1, above, kOffFlopCards, sums, lo, hi);
            for (std::uint64_t i = lo; i < hi; ++i) sums[i] /= multiplicity;
        });
    }
}

Result<void> BunchingData::allocate_avoiding_weights(std::uint64_t available_memory) {
    std::uint64_t cells = 0;
    for (int k = 4; k <= 6; ++k) cells += binomial(kOffFlopCards, k);
    return guarded_allocation(cells * sizeof(float), available_memory, [&] {
        std::array<ZeroedTable<float>, 3> tables;
        for (int k = 4; k <= 6; ++k) tables[k - 4] = ZeroedTable<float>(binomial(kOffFlopCards, k));
        avoiding_weights_.swap(tables);
    });
}

// Members and highest member of the masks over four places; a table, since
// the target machine may lack a population-count instruction.
constexpr std::array<std::uint8_t, 16> kSubsetSize = [] {
    std::array<std::uint8_t, 16> size{};
    for (int mask = 1; mask < 16; ++mask) size[mask] = size[mask >> 1] + (mask & 1);
    return size;
}();
constexpr std::array<std::uint8_t, 16> kHighestMember = [] {
    std::array<std::uint8_t, 16> high{};
    for (int mask = 2; mask < 16; ++mask) high[mask] = high[mask >> 1] + 1;
    return high;
}();

// Inclusion and exclusion over the subsets S of each k-set X, |S| <= 2n.
//
// The sets X come in runs that share their k - 2 highest cards T and differ in
// their two lowest cards {a < b}, which range over every pair below min(T) and
// hold the lowest places of the index: a run is one contiguous stretch of the
// table, with {a, b} at binom(b, 2) + a. Split S into its part S_T in T and
// its part in {a, b}. With s = |S_T|, and the sums of S_T ∪ {a}, S_T ∪ {b}
// and S_T ∪ {a, b} read at a, b and binom(b, 2) + a plus offsets fixed by S_T
// (every card of S_T one or two ranks up):
//   avoiding(X) = C - W[a] - W[b] + V[binom(b, 2) + a], where
//   C = Σ (-1)^s sums_s(S_T), W = Σ (-1)^s sums_{s+1}(S_T ∪ {.}) and
//   V = Σ (-1)^s sums_{s+2}(S_T ∪ {., .}), each over the S_T that fit 2n.
// So each set costs one addition per subset of T instead of one per subset of
// X, and those additions run over contiguous vectors.
void BunchingData::avoiding_step(int k, std::uint64_t begin, std::uint64_t end) {
    const int dead = 2 * num_folded();
    const int top_size = k - 2;
    std::array<const double*, 9> sums{};
    for (int r = 0; r <= std::min(dead, 6); ++r) sums[r] = superset_sums_[r].data();
    float* out = avoiding_weights_[k - 4].data();
    for_each_piece(
        begin, end, std::uint64_t{1} << top_size, [&](std::uint64_t lo, std::uint64_t hi) {
            std::uint64_t top = combination_from_index(lo, k);
            int a = std::countr_zero(top);
            top &= top - 1;
            int b = std::countr_zero(top);
            top &= top - 1;
            std::uint64_t pos = binomial(b, 2) + a;  // place in the run
            std::uint64_t i = lo;
            while (i < hi) {
                int members[4];
                std::uint64_t rest = top;
                for (int m = 0; m < top_size; ++m, rest &= rest - 1)
                    members[m] = std::countr_zero(rest);
                const int below = members[0];  // a and b range below T

                // Subset indices over T's masks, with T's cards at their own ranks
                // and one and two ranks up: a mask's index is the index without its
                // highest member plus that member's binomial at the mask's size.
                std::uint64_t plain[16], up1[16], up2[16];
                plain[0] = up1[0] = up2[0] = 0;
                double constant = sums[0][0];
                double w[kOffFlopCards];
                for (int y = 0; y < below; ++y) w[y] = dead >= 1 ? sums[1][y] : 0.0;
                const double* vectors[16];
                bool positive[16];
                int num_vectors = 0;
                if (dead >= 2) {
                    vectors[num_vectors] = sums[2];
                    positive[num_vectors++] = true;
                }
                for (int mask = 1; mask < (1 << top_size); ++mask) {
                    const int size = kSubsetSize[mask];
                    if (size > dead) continue;  // and so are the masks built on it
                    const int high = members[kHighestMember[mask]];
                    const int without = mask ^ (1 << kHighestMember[mask]);
                    plain[mask] = plain[without] + binomial(high, size);
                    up1[mask] = up1[without] + binomial(high, size + 1);
                    up2[mask] = up2[without] + binomial(high, size + 2);
                    const double sign = size % 2 == 0 ? 1.0 : -1.0;
                    constant += sign * sums[size][plain[mask]];
                    if (size + 1 <= dead) {
                        const double* v = sums[size + 1] + up1[mask];
                        for (int y = 0; y < below; ++y) w[y] += sign * v[y];
                    }
                    if (size + 2 <= dead) {
                        vectors[num_vectors] = sums[size + 2] + up2[mask];
                        positive[num_vectors++] = size % 2 == 0;
                    }
                }

                const std::uint64_t stop = std::min(binomial(below, 2), pos + (hi - i));
                double v[binomial(kOffFlopCards - 1, 2)];
                std::fill(v + pos, v + stop, 0.0);
                for (int j = 0; j < num_vectors; ++j) {
                    const double* vec = vectors[j];
                    if (positive[j]) {
                        for (std::uint64_t p = pos; p < stop; ++p) v[p] += vec[p];
                    } else {
                        for (std::uint64_t p = pos; p < stop; ++p) v[p] -= vec[p];
                    }
                }
                for (std::uint64_t p = pos; p < stop; ++p, ++i) {
                    out[i] = static_cast<float>(std::max(constant - w[a] - w[b] + v[p], 0.0));
                    if (++a == b) {
                        ++b;
                        a = 0;
                    }
                }
                // The next run: the next set of k - 2 cards with a pair below it.
                do {
                    top = next_combination(top);
                } while (std::countr_zero(top) < 2);
                a = 0;
                b = 1;
                pos = 0;
            }
        });
}

}  // namespace quillet
