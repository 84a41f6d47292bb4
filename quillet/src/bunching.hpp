#pragma once
// BunchingData: the card-removal tables of the players who folded before the
// flop (the "bunching" effect), for one flop, and the step-by-step driver that
// fills them.
//
// The 49 cards off the flop are numbered 0..48 in card order (card_index) and
// sets of them are masks numbered by combination_index (combination.hpp). For
// n = 1..4 folded players, 2n cards are dead. With w_i the weight of a hand in
// fold range i:
// - the deal weight of a 2n-card set D is the sum, over every way to give each
//   folded player one hand so that the hands are disjoint and make up D, of
//   the product of the w_i;
// - superset_sums(k)[S] (k <= 6, k < 2n) is the total deal weight of the sets
//   D that contain S; entry 0 is the total of all deal weights, and for n <= 3
//   entry 2n holds the deal weights themselves;
// - avoiding_weights(k)[X] for k = 4, 5, 6 is the total deal weight of the sets
//   D that share no card with X (two players' hands, then with the turn, then
//   with the river), by inclusion and exclusion over the subsets of X, raised
//   to 0 when rounding makes it negative, stored as f32. That is the result.
//
// Progress: the page calls advance_progress once per step, 303 steps in all
// (phase, percent): (0, 0) → (1, 0..100) → (2, 0..100) → (3, 0..100). Phase 1
// combines the deal weights, phase 2 sums them over supersets, phase 3 takes
// the avoiding weights; each percent does one hundredth of its phase, so one
// step stays short enough for the page to show progress. Every table is a
// gather over disjoint output ranges (set_table.hpp): no atomics, and the
// results do not depend on the thread count.
//
// Cost, n = 4 (the worst case): the deal weights of the 8-card sets take
// 450,978,066 f64 (3.6 GB) from phase 0 to the end of phase 2; the superset
// sums up to size 6 about 129 MB during phases 2-3; the result 64 MB. Phase 1
// does 70 multiply-adds per 8-card set and phase 2 binom(43, 2) = 903
// additions per 6-card set. Tables are released as soon as no later step
// reads them.
//
// Memory: a step that allocates a large table first compares its size with
// the available memory its caller reports; a refused or failed allocation is
// an error and leaves the data exactly as before the step.
//
// Not thread-safe: the caller holds the data's lock for the whole step and runs
// it inside the solver pool, whose threads share the step's loops.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "quillet/src/card.hpp"
#include "quillet/src/range.hpp"
#include "quillet/src/result.hpp"

namespace quillet {

// Zero-filled tables that may be gigabytes large: calloc hands out pages that
// are zero until written, so creating a table costs nothing until it is used.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    // The memory is already zero: elements are left as calloc made them.
    template <class U>
    void construct(U*) {}
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const {
        return true;
    }
};

template <class T>
using ZeroedTable = std::vector<T, ZeroedAllocator<T>>;

class BunchingData {
  public:
    static constexpr std::uint64_t kUnknownMemory = std::numeric_limits<std::uint64_t>::max();
    static constexpr int kMaxFolded = 4;

    // Fresh data at (0, 0) with empty tables. The caller has checked that there
    // are 1..4 suit-symmetric ranges and that the flop is three distinct cards;
    // the flop must be ascending (a broken invariant otherwise).
    BunchingData(std::vector<Range> fold_ranges, std::array<Card, 3> flop);

    // One step from (phase, percent), which must be the data's own state and
    // not (3, 100): "Invalid state" otherwise. `available_memory` is what the
    // system can still give (bytes); a step whose tables need more fails with
    // a text naming both sizes and changes nothing.
    Result<void> advance_progress(std::uint8_t phase, std::uint8_t percent,
                                  std::uint64_t available_memory = kUnknownMemory);

    std::uint8_t phase() const { return phase_; }
    std::uint8_t percent() const { return percent_; }
    bool complete() const { return phase_ == 3 && percent_ == 100; }
    const std::array<Card, 3>& flop() const { return flop_; }
    const std::vector<Range>& fold_ranges() const { return fold_ranges_; }
    int num_folded() const { return static_cast<int>(fold_ranges_.size()); }

    // The tables; empty outside the phases that hold them.
    std::span<const double> factor_a() const { return factor_a_; }
    std::span<const double> factor_b() const { return factor_b_; }
    // The 2n-card deal weights (superset_sums(2n) for n <= 3).
    std::span<const double> deal_weights() const;
    std::span<const double> superset_sums(int k) const { return superset_sums_[k]; }
    // k = 4, 5, 6.
    std::span<const float> avoiding_weights(int k) const { return avoiding_weights_[k - 4]; }

    // 0..48: the card's place among the cards off the flop. A flop card is a
    // broken invariant.
    int card_index(Card card) const;
    // The same numbering for a set of cards off the flop.
    std::uint64_t index_mask(CardSet cards) const;

    // 1,176 entries by the combination index of the pair: the weight of each
    // hand off the flop.
    std::vector<double> pair_table(const Range& range) const;
    // 211,876 entries by 4-card combination index: the sum of x[a] × y[b] over
    // the disjoint hands a of x and b of y off the flop that make the set.
    std::vector<double> pair_product_table(const Range& x, const Range& y) const;

  private:
    Result<void> start(std::uint64_t available_memory);
    void combine_step(std::uint64_t begin, std::uint64_t end);
    Result<void> allocate_superset_sums(std::uint64_t available_memory);
    void superset_step(std::uint64_t begin, std::uint64_t end);
    void finish_superset_sums();
    Result<void> allocate_avoiding_weights(std::uint64_t available_memory);
    void avoiding_step(int k, std::uint64_t begin, std::uint64_t end);

    std::vector<Range> fold_ranges_;
    std::array<Card, 3> flop_;
    std::vector<double> factor_a_;
    std::vector<double> factor_b_;
    ZeroedTable<double> deal_weights8_;
    std::array<ZeroedTable<double>, 7> superset_sums_;
    std::array<ZeroedTable<float>, 3> avoiding_weights_;
    std::uint8_t phase_ = 0;
    std::uint8_t percent_ = 0;
};

}  // namespace quillet
