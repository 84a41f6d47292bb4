/*
 * Encodes code points to UTF-8 and repairs byte strings by copying well-formed sequences and
 * writing U+FFFD for each ill-formed run. Validation is a repair that changes nothing, and
 * truncation backs up to a character boundary.
 */
#include "src/base/utf8.hpp"

#include <algorithm>

namespace varnel {

// Appends the code point `cp` in UTF-8.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decoding follows the maximal-subpart rule loosely: an ill-formed sequence is replaced as far
// as its bytes fit the pattern of its lead byte.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // 0xC0 and 0xC1 get length 0 because they could only start overlong two-byte forms. Leads
        // from 0xF5 up and stray continuation bytes also get 0.
        const int length = lead < 0x80                    ? 1
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        // The lead's payload bits: 0x7F>>3 = 0x0F for a three-byte lead, 0x7F>>4 = 0x07 for a
        // four-byte lead.
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & (0x7F >> length);
        int taken = 1;
        for (; length > 1 && taken < length && i + taken < bytes.size(); ++taken) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if ((next & 0xC0) != 0x80) break;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Two-byte forms need no range check, since leads 0xC2 to 0xDF already give at least 0x80.
        const bool valid = length != 0 && taken == length &&
                           !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                           !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            append_utf8(out, 0xFFFD);
            // The matched prefix becomes one U+FFFD. E2 82 41 stops at 41 with taken 2, so it
            // gives U+FFFD and then 'A'.
            i += std::max(taken, 1);
        }
    }
    return out;
}

bool is_utf8(std::string_view bytes) {
    return utf8_lossy(bytes) == bytes;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t end = max_bytes;
    // Back off the continuation bytes of a character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace varnel
