#include "src/online/machine_id.hpp"

#include <fstream>
#include <sstream>

namespace varnel {

std::optional<std::string> machine_id(std::span<const std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (!in || !(text << in.rdbuf())) continue;
        std::string id = text.str();
        const auto first = id.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::string();
        return id.substr(first, id.find_last_not_of(" \t\r\n") - first + 1);
    }
    return std::nullopt;
}

}  // namespace varnel
