#include "src/online/link_spelling.hpp"

#include <algorithm>
#include <vector>

namespace varnel {

namespace {

// The scheme's name, without ":" and "//".
constexpr std::string_view kSchemeName = kDeepLinkScheme.substr(0, kDeepLinkScheme.find(':'));
// A host longer than a DNS label is no host of ours: what follows is secret.
constexpr std::size_t kMaxHostChars = 63;

// One byte or character of the text as the reader sees it, with the bytes of
// the text it was spelled with.
struct Unit {
    unsigned char value;
    std::size_t begin;
    std::size_t end;
};

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes with percent-encoding undone to any depth. The decoded bytes form a
// stack that never holds "%" and two hexadecimal digits in a row: a byte pushed
// can only complete such a triple at the top, and the byte it decodes to can
// only complete another one there, so one pass decodes every level.
std::vector<Unit> percent_decoded(std::string_view text) {
    std::vector<Unit> units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        units.push_back({static_cast<unsigned char>(text[i]), i, i + 1});
        while (units.size() >= 3) {
            const Unit* triple = &units[units.size() - 3];
            const int high = hex_digit(triple[1].value);
            const int low = hex_digit(triple[2].value);
            if (triple[0].value != '%' || high < 0 || low < 0) break;
            const Unit decoded{static_cast<unsigned char>(high * 16 + low), triple[0].begin,
                               triple[2].end};
            units.resize(units.size() - 3);
            units.push_back(decoded);
        }
    }
    return units;
}

// The ASCII character that the three-byte UTF-8 sequence `a b c` folds to, or 0:
// a full-width form (U+FF01 to U+FF5E), the small colon (U+FE55) or the
// vertical colon (U+FE13).
unsigned char folded_to_ascii(unsigned char a, unsigned char b, unsigned char c) {
    if (a != 0xEF || (b & 0xC0) != 0x80 || (c & 0xC0) != 0x80) return 0;
    const unsigned code_point = 0xF000u | ((b & 0x3Fu) << 6) | (c & 0x3Fu);
    if (code_point >= 0xFF01 && code_point <= 0xFF5E)
        return static_cast<unsigned char>(code_point - 0xFEE0);
    if (code_point == 0xFE55 || code_point == 0xFE13) return ':';
    return 0;
}

// The decoded bytes with the folded forms taken as ASCII and letters in lower
// case; any other byte beyond ASCII is kept as it is.
std::vector<Unit> folded(const std::vector<Unit>& bytes) {
    std::vector<Unit> units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        Unit unit = bytes[i];
        if (i + 2 < bytes.size()) {
            if (const unsigned char ascii =
                    folded_to_ascii(bytes[i].value, bytes[i + 1].value, bytes[i + 2].value)) {
                unit = {ascii, bytes[i].begin, bytes[i + 2].end};
                i += 2;
            }
        }
        if (unit.value >= 'A' && unit.value <= 'Z')
            unit.value = static_cast<unsigned char>(unit.value - 'A' + 'a');
        units.push_back(unit);
    }
    return units;
}

bool is_slash(unsigned char c) {
    return c == '/' || c == '\\';
}

bool is_host_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool scheme_at(const std::vector<Unit>& units, std::size_t at) {
    if (at + kSchemeName.size() >= units.size()) return false;
    for (std::size_t k = 0; k < kSchemeName.size(); ++k) {
        if (units[at + k].value != static_cast<unsigned char>(kSchemeName[k])) return false;
    }
    return units[at + kSchemeName.size()].value == ':';
}

}  // namespace

std::optional<SpelledLink> find_spelled_link(std::string_view text) {
    const std::vector<Unit> units = folded(percent_decoded(text));
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (!scheme_at(units, at)) continue;
        std::size_t next = at + kSchemeName.size() + 1;  // past the ":"
        while (next < units.size() && is_slash(units[next].value)) ++next;
        const std::size_t host_limit = std::min(units.size(), next + kMaxHostChars);
        while (next < host_limit && is_host_char(units[next].value)) ++next;
        return SpelledLink{units[at].begin, units[next - 1].end};
    }
    return std::nullopt;
}

}  // namespace varnel
