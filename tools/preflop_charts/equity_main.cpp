// Writes the exact all-in equities between the 169 hand classes to the file
// given as the first argument, computed on the given number of threads
// (default 4): varnel-class-equities tools/preflop_charts/class_equities.txt

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/preflop_charts/exact_equity.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE [THREADS]\n", argv[0]);
        return 2;
    }
    const int threads = argc == 3 ? std::atoi(argv[2]) : 4;
    if (threads < 1) {
        std::fprintf(stderr, "THREADS must be a positive number\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto equity = preflop::exact_class_equities(threads);
    std::ofstream(argv[1]) << preflop::equity_table_text(equity);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("%zu dealt pairs; equities written in %.0f s on %d threads\n", preflop::dealt_pairs().size(),
                elapsed.count(), threads);
    return 0;
}
