/*
 * Splits a compact token at its dots into three base64url parts, decodes each, and fails with the
 * name of the first bad part. The result's two views point into the caller's text.
 */
#include "src/online/compact_token.hpp"

#include <array>

#include "src/base/base64url.hpp"

namespace varnel {

quillet::Result<CompactToken> read_compact_token(std::string_view token) {
    constexpr std::array<const char*, 3> kNames = {"header", "payload", "signature"};
    std::array<std::string_view, 3> texts;
    std::array<std::string, 3> bytes;
    std::string_view rest = token;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t dot = rest.find('.');
        const bool last = i + 1 == texts.size();
        // The first two parts need a dot after them and the last must have none: "a.b" fails at
        // the third part, "a.b.c.d" because the third still holds a dot.
        if (last != (dot == std::string_view::npos)) return quillet::fail("not three parts");
        texts[i] = rest.substr(0, dot);
        if (!last) rest.remove_prefix(dot + 1);
        if (texts[i].empty()) return quillet::fail(std::string("empty ") + kNames[i]);
        auto decoded = base64url_decode(texts[i]);
        if (!decoded) return quillet::fail(std::string(kNames[i]) + ": " + decoded.error());
        bytes[i] = std::move(*decoded);
    }
    // Header, its dot and payload; "ab.cd.ef" gives "ab.cd".
    return CompactToken{token.substr(0, texts[0].size() + 1 + texts[1].size()), texts[2],
                        std::move(bytes[0]), std::move(bytes[1]), std::move(bytes[2])};
}

}  // namespace varnel
