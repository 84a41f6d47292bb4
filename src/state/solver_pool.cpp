/*
 * Chooses and builds the solver's thread pool. read_pool_size_inputs gathers the two environment
 * variables, the control group's CPU quota (v2 cpu.max or v1 cfs files), the affinity set and the
 * online count. default_pool_size and pool_size_cap turn those inputs into a default and an upper
 * bound, and requested_pool_size applies a request to them. create first checks that the extra
 * threads can start, and only then builds the engine pool. The sizing functions read nothing
 * themselves, so they can be fed hand-made inputs.
 */
#include "src/state/solver_pool.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quillet/src/walk_stack.hpp"
#include "src/state/thread_room.hpp"

namespace varnel {

namespace {

// Accepts only text that is all digits, with no sign, space or trailing character: "12" gives 12,
// while "12 ", "" and values too large give nothing.
std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Unlike whole_number, it strips trailing newlines and spaces so "100000\n" read from a file
// parses, and it accepts a sign so that v1's quota of -1 reads as a number.
std::optional<int64_t> integer(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Rounds down to whole CPUs, never below 1: 150000 over 100000 gives 1, 50000 over 100000 gives 1,
// 400000 over 100000 gives 4; a quota of -1 gives none.
std::optional<std::size_t> whole_cpus(int64_t quota_us, int64_t period_us) {
    if (quota_us <= 0 || period_us <= 0) return std::nullopt;
    return std::max<std::size_t>(1, static_cast<std::size_t>(quota_us / period_us));
}

// The smallest quota along the process's cgroup path: a parent's limit binds
// its children too.
std::optional<std::size_t> read_cgroup_quota() {
    auto membership = read_file("/proc/self/cgroup");
    if (!membership) return std::nullopt;
    std::optional<std::size_t> smallest;
    auto keep = [&](std::optional<std::size_t> quota) {
        if (quota && (!smallest || *quota < *smallest)) smallest = quota;
    };
    std::istringstream lines(*membership);
    for (std::string line; std::getline(lines, line);) {
        // "hierarchy:controllers:path"; v2 has the hierarchy 0 and no controllers.
        size_t first = line.find(':');
        size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        // relative_path drops the leading '/' so the path can be appended to a mount point; "/"
        // becomes empty, the root group.
        std::filesystem::path path = std::filesystem::path(line.substr(second + 1)).relative_path();
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // Walks from the group up to the root: for "a/b" it reads a/b/cpu.max, then a/cpu.max,
            // then cpu.max at /sys/fs/cgroup itself, because the empty path is read before the
            // loop stops.
            for (std::filesystem::path dir = path;; dir = dir.parent_path()) {
                if (auto text = read_file("/sys/fs/cgroup" / dir / "cpu.max")) {
                    keep(quota_from_cpu_max(*text));
                }
                if (dir.empty()) break;
            }
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            // Reached for a v1 line whose controller list names cpu exactly (the added commas keep
            // "cpuset" from matching); both usual mount points are tried, and one that lacks
            // either file is skipped.
            for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                auto quota = read_file(std::filesystem::path(mount) / path / "cpu.cfs_quota_us");
                auto period = read_file(std::filesystem::path(mount) / path / "cpu.cfs_period_us");
                if (quota && period) keep(quota_from_cfs(*quota, *period));
            }
        }
    }
    return smallest;
}

std::optional<std::size_t> read_affinity_count() {
    cpu_set_t set;  // CPU_SETSIZE (1024) processors
    CPU_ZERO(&set);
    // 0 asks for the calling thread's mask; a failed call or an empty set leaves the count absent,
    // so processor_count falls back to the online count.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
    int count = CPU_COUNT(&set);
    if (count <= 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

}  // namespace

// Expects "quota period" split at the first space; "200000 100000\n" gives 2, and text without a
// space gives nothing.
std::optional<std::size_t> quota_from_cpu_max(std::string_view cpu_max) {
    size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto quota = integer(cpu_max.substr(0, space));  // "max" reads as no quota
    auto period = integer(cpu_max.substr(space + 1));
    if (!quota || !period) return std::nullopt;
    return whole_cpus(*quota, *period);
}

std::optional<std::size_t> quota_from_cfs(std::string_view quota_us, std::string_view period_us) {
    auto quota = integer(quota_us);
    auto period = integer(period_us);
    if (!quota || !period) return std::nullopt;
    return whole_cpus(*quota, *period);
}

// The first source present wins: a quota of 2 on a 16-processor affinity set gives 2.
std::size_t processor_count(const PoolSizeInputs& inputs) {
    return inputs.cgroup_quota     ? *inputs.cgroup_quota
           : inputs.affinity_count ? *inputs.affinity_count
                                   : std::max<std::size_t>(1, inputs.online_count);
}

std::size_t default_pool_size(const PoolSizeInputs& inputs) {
    const std::size_t processors = processor_count(inputs);
    if (inputs.solver_threads_variable) {
        // Text that is not a whole number, such as "eight", is ignored and rule 2 is tried; "0"
        // means the processor count.
        if (auto n = whole_number(*inputs.solver_threads_variable))
            return *n == 0 ? processors : *n;
    }
    if (inputs.num_threads_variable) {
        // Here 0 is not accepted as a size, so "0" falls through to the processor count.
        if (auto n = whole_number(*inputs.num_threads_variable); n && *n > 0) return *n;
    }
    return processors;
}

PoolSizeInputs read_pool_size_inputs() {
    PoolSizeInputs inputs;
    if (const char* value = std::getenv(kSolverThreadsVariable))
        inputs.solver_threads_variable = value;
    if (const char* value = std::getenv(kNumThreadsVariable)) inputs.num_threads_variable = value;
    inputs.cgroup_quota = read_cgroup_quota();
    inputs.affinity_count = read_affinity_count();
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on error; that and 0 both count as one processor.
    inputs.online_count = online > 0 ? static_cast<std::size_t>(online) : 1;
    return inputs;
}

std::size_t pool_size_cap(std::size_t processors) {
    // 8 processors give a cap of 64 and 128 give 128, always bounded by the engine pool's own
    // thread limit.
    return std::min(std::max(kPageMaxThreads, processors), quillet::WorkerPool::kMaxThreads);
}

std::size_t requested_pool_size(uint64_t requested, std::size_t fallback, std::size_t cap) {
    // Requested 0 with fallback 12 and cap 64 gives 12, and requested 1000 gives 64; the fallback
    // is capped too, so VARNEL_SOLVER_THREADS=200 on 8 processors yields 64.
    uint64_t size = requested == 0 ? fallback : requested;
    return static_cast<std::size_t>(std::min<uint64_t>(size, cap));
}

Result<SolverPool> SolverPool::create(uint64_t num_threads, const PoolSizeInputs& inputs) {
    const std::size_t size = requested_pool_size(num_threads, default_pool_size(inputs),
                                                 pool_size_cap(processor_count(inputs)));
    // The thread that runs the pool's work is one of its threads already.
    if (auto room = check_threads_can_start(size - 1, quillet::kWalkStackBytes); !room)
        return fail(room.error());
    // Reached only after the check has joined all of its threads, so none of them still hold
    // stacks when the real pool starts.
    auto workers = quillet::WorkerPool::create(size);
    if (!workers) return fail(workers.error());
    return SolverPool(std::move(*workers));
}

Result<void> set_num_threads(Managed<SolverPool>& pool, uint64_t num_threads) {
    // Uses freshly read inputs, so a request of 0 follows the environment and control group as
    // they are now, not as they were at start-up.
    auto fresh = SolverPool::create(num_threads);
    if (!fresh) return fail(fresh.error());
    // Waits for any solver operation holding poolState; the move assignment then destroys the old
    // engine pool while the lock is held.
    auto held = pool.lock();
    *held = std::move(*fresh);
    return {};
}

}  // namespace varnel
