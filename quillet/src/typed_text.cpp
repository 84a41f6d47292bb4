/*
 * Splits typed text into UTF-8 characters, each a well-formed sequence or one stray byte, and
 * renders them for messages. char_at decodes one character; chars_of, text_of and opening_of walk
 * the text by the byte lengths it returns, and shown writes each stray byte as a four-character
 * escape.
 */
#include "quillet/src/typed_text.hpp"

#include <cstdio>

namespace quillet {

TextChar char_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) -> unsigned {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        return {text.substr(at, 1), true};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    }
    // Bytes past the end read as 0, so a cut-off sequence fails, and lead bytes 0x80 to 0xC1 or
    // above 0xF4 leave length 0. For E0 80 80 the second byte is below 0xA0, so E0 alone comes
    // back as invalid.
    bool valid = length > 0 && byte(at + 1) >= low && byte(at + 1) <= high;
    for (std::size_t k = 2; valid && k < length; ++k)
        valid = byte(at + k) >= 0x80 && byte(at + k) <= 0xBF;
    return valid ? TextChar{text.substr(at, length), true} : TextChar{text.substr(at, 1), false};
}

std::vector<TextChar> chars_of(std::string_view text) {
    std::vector<TextChar> chars;
    for (std::size_t at = 0; at < text.size(); at += chars.back().bytes.size())
        chars.push_back(char_at(text, at));
    return chars;
}

std::string shown(TextChar c) {
    if (c.valid) return std::string(c.bytes);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c.bytes[0]));
    return escaped;
}

std::string text_of(std::string_view text) {
    std::string out;
    for (const TextChar& c : chars_of(text)) out += shown(c);
    return out;
}

std::string opening_of(std::string_view text, std::size_t bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t next = end + char_at(text, end).bytes.size();
        // With bytes 2 and the text "aé", 'a' ends at 1 but 'é' would end at 3, so the result is
        // "a" followed by "…".
        if (next > bytes) break;
        end = next;
    }
    return end < text.size() ? text_of(text.substr(0, end)) + "…" : text_of(text);
}

}  // namespace quillet
