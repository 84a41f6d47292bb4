/*
 * Answers the two system commands: `memory` reads /proc/meminfo whole and hands its text to
 * `parse_meminfo`, which scans it one line at a time into byte counts, while `os_name` answers a
 * fixed name. The parser takes a string view, so it can be fed any text. The two helpers clamp
 * each product and sum at the largest uint64_t rather than letting it wrap.
 */
#include "src/commands/system_commands.hpp"

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace varnel {

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // If a exceeds max - b, then a + b would wrap, so the sum clamps to the maximum instead; for
    // example, (max - 1) + 5 gives max.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

uint64_t kib_to_bytes(uint64_t kib) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // Dividing the maximum by 1024 first tests the product without overflowing it; any larger
    // count clamps to the maximum.
    return kib > kMax / 1024 ? kMax : kib * 1024;
}

}  // namespace

std::optional<MemoryFigures> parse_meminfo(std::string_view text) {
    // Each line is "Name:   value kB"; a line that does not read is skipped.
    std::optional<uint64_t> total, available;
    uint64_t free = 0, buffers = 0, cached = 0, reclaimable = 0, shmem = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view rest = line.substr(colon + 1);
        // Skips the padding spaces after the colon; from_chars then stops at the first non-digit,
        // so the " kB" suffix is never read.
        size_t digits = rest.find_first_not_of(' ');
        if (digits == std::string_view::npos) continue;
        uint64_t kib = 0;
        auto [ptr, ec] = std::from_chars(rest.data() + digits, rest.data() + rest.size(), kib);
        // A value with no leading digit, or one too large for uint64_t, makes from_chars report an
        // error, and the line is skipped.
        if (ec != std::errc()) continue;
        uint64_t bytes = kib_to_bytes(kib);
        // A name that appears twice keeps the last value read.
        if (name == "MemTotal")
            total = bytes;
        else if (name == "MemAvailable")
            available = bytes;
        else if (name == "MemFree")
            free = bytes;
        else if (name == "Buffers")
            buffers = bytes;
        else if (name == "Cached")
            cached = bytes;
        else if (name == "SReclaimable")
            reclaimable = bytes;
        else if (name == "Shmem")
            shmem = bytes;
    }
    if (!total) return std::nullopt;
    // Example: MemFree 100, Buffers 20, Cached 300, SReclaimable 30 and Shmem 50 kB give 450 - 50
    // = 400 kB, times 1024; a Shmem above the sum gives 0.
    if (!available) {
        uint64_t sum =
            saturating_add(saturating_add(saturating_add(free, buffers), cached), reclaimable);
        available = sum > shmem ? sum - shmem : 0;
    }
    return MemoryFigures{*available, *total};
}

std::string os_name() {
    return "linux";
}

std::vector<uint64_t> memory() {
    std::ifstream file("/proc/meminfo");
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened leaves `file` failed, so no parse is tried and the answer is
    // two zeros.
    std::optional<MemoryFigures> figures = file ? parse_meminfo(text.str()) : std::nullopt;
    if (!figures) return {0, 0};
    return {figures->available, figures->total};
}

}  // namespace varnel
