/*
 * Holds the process-wide choice of loop build in one atomic flag, initialised from whether the
 * processor supports AVX2.
 */
#include "quillet/src/vector_path.hpp"

namespace quillet {

bool avx2_available() {
#if defined(__x86_64__) && defined(__GNUC__)
    // Also checks that the system saves the 256-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

namespace detail {
std::atomic<bool> use_avx2{avx2_available()};
}  // namespace detail

VectorPath vector_path() {
    return detail::use_avx2.load(std::memory_order_relaxed) ? VectorPath::Avx2
                                                            : VectorPath::Generic;
}

void set_vector_path(VectorPath path) {
    // Asking for Avx2 on a processor without it stores false, so the flag never names a build this
    // processor cannot run.
    detail::use_avx2.store(path == VectorPath::Avx2 && avx2_available(), std::memory_order_relaxed);
}

}  // namespace quillet
