#pragma once
// VectorPath: which build of the solve's loops over hand vectors runs.
//
// The loops that carry a node's tables through an iteration (regret matching
// and normalisation, the update, the 16-bit encoding, the sums of the
// children's rows) are compiled twice: once for any x86-64 processor and once
// for AVX2, which handles eight floats per instruction instead of four. The
// shipped binary runs on any x86-64 and takes the AVX2 build where the
// processor has it. Both builds give the same bits: each value is computed by
// the same operations in the same order, the vectors only run across hands,
// and -ffp-contract=off keeps either build from fusing a multiply into an add.
//
// Use: a loop body is handed to with_vector_path as a lambda marked
// always_inline, so that it is inlined into, and vectorised for, each build.
// The choice is process-wide; tests set it to run both builds on one game.
//
// Cost: one relaxed load and a predictable branch per call.

#include <atomic>
#include <cstdint>

namespace quillet {

enum class VectorPath : std::uint8_t { Generic, Avx2 };

// Whether this processor can run the AVX2 build.
bool avx2_available();

// The build the loops run now: AVX2 where available, unless set otherwise.
VectorPath vector_path();

// Chooses the build for every later call in the process; AVX2 on a processor
// without it chooses Generic. Not for use while a solve runs.
void set_vector_path(VectorPath path);

namespace detail {
extern std::atomic<bool> use_avx2;

template <class Body>
void run_generic(Body& body) {
    body();
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class Body>
[[gnu::target("avx2")]] void run_avx2(Body& body) {
    body();
}
#endif
}  // namespace detail

// Runs body() in the build vector_path() names.
template <class Body>
inline void with_vector_path(Body&& body) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::use_avx2.load(std::memory_order_relaxed)) {
        detail::run_avx2(body);
        return;
    }
#endif
    detail::run_generic(body);
}

}  // namespace quillet
