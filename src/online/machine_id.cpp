/*
 * Tries each path in order and returns the trimmed text of the first that reads, or nullopt.
 */
#include "src/online/machine_id.hpp"

#include <fstream>
#include <sstream>

#include "src/base/trim.hpp"

namespace varnel {

std::optional<std::string> machine_id(std::span<const std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        // An empty file fails here too: inserting a buffer that yields no characters sets failbit,
        // so the next path is tried.
        if (!in || !(text << in.rdbuf())) continue;
        return std::string(trim(text.str()));
    }
    return std::nullopt;
}

}  // namespace varnel
