/*
 * Copies each byte as-is when it is an unreserved ASCII character; every other byte becomes "%"
 * and two hex digits.
 */
#include "src/online/percent_encoding.hpp"

namespace varnel {

std::string percent_encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // High nibble first, then low: a space (0x20) gives "%20", and the UTF-8 lead byte
            // 0xC3 gives "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

}  // namespace varnel
