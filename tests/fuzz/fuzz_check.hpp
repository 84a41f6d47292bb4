#pragma once
// A property a harness checks on every input: when it fails the run stops
// with its reason, and libFuzzer saves the input that broke it.

#include <cstdio>
#include <cstdlib>

inline void fuzz_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
