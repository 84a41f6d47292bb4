#pragma once
// The two system commands the page asks before a solve: the operating system's
// name and how much physical memory the machine has.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct MemoryFigures {
    uint64_t available = 0;  // bytes
    uint64_t total = 0;      // bytes
};

// Reads the text of /proc/meminfo: "MemAvailable" and "MemTotal" (kibibytes,
// times 1024). Without "MemAvailable", available is MemFree + Buffers + Cached
// + SReclaimable - Shmem, never below 0; every sum saturates. Absent without a
// "MemTotal" line.
std::optional<MemoryFigures> parse_meminfo(std::string_view text);

// Command `os_name`: "linux".
std::string os_name();

// Command `memory`: [available bytes, total bytes]; both 0 when the figures
// cannot be read.
std::vector<uint64_t> memory();

}  // namespace varnel
