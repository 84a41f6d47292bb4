#pragma once
// Runs a piece of a test in a forked child under resource limits, so that a
// test can show that hostile input is refused within bounded memory and time
// instead of exhausting them. The address-space limit is counted from what
// the test process already maps (a sanitizer's shadow reservation included),
// so the same bound holds in every build.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace varnel::testing_support {

inline std::size_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

struct Limits {
    std::size_t extra_address_bytes;
    rlim_t cpu_seconds;
};

// The child's exit code (body's answer), or 128 + the signal that ended it.
inline int run_limited(const Limits& limits, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t address = mapped_bytes() + limits.extra_address_bytes;
        const rlimit as{address, address};
        const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
        if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(125);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace varnel::testing_support
