/*
 * Makes outside text fit for one log line. It cuts the text to at most `max_bytes` at a UTF-8
 * character start and repairs invalid bytes. It then escapes controls and backslashes byte by byte
 * and, when cut, appends the whole length.
 */
#include "src/base/loggable.hpp"

#include <cstdio>

#include "src/base/utf8.hpp"

namespace varnel {

std::string loggable(std::string_view text, std::size_t max_bytes) {
    std::string_view kept = text.substr(0, max_bytes);
    // A character cut in two would come out as U+FFFD: keep it whole or drop it.
    if (kept.size() < text.size()) {
        // Steps back over continuation bytes (10xxxxxx): with `max_bytes` 2 and bytes 61 C3 A9,
        // byte 2 is A9, so only 61 is kept.
        std::size_t start = kept.size();
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        kept = kept.substr(0, start);
    }
    // Repair happens after the cut, so the bound applies to the input's bytes.
    const std::string valid = utf8_lossy(kept);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        char escape[12] = {};
        // Bytes below 0x80 never occur inside a multi-byte UTF-8 sequence, so testing each byte
        // alone finds every C0 control.
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, written in two bytes.
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned char>(valid[++i]));
            out += escape;
        } else {
            out += valid[i];
        }
    }
    // The count is the whole input's length, not the kept prefix's.
    if (kept.size() < text.size()) {
        out += "\u2026 (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

}  // namespace varnel
