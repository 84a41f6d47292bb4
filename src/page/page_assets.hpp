#pragma once
// The embedded page as the web view's custom protocol serves it.
//
// The page's build output is compiled into the executable, each file
// brotli-compressed under its path ("/index.html", "/assets/index-1a2b.js",
// ...). A request's path is looked up with the fallbacks of a single-page
// application (see `find_page_asset`), decompressed, and answered with its MIME
// type. HTML responses carry the content security policy, in a header and in
// the page's placeholder meta tag, with nonces drawn afresh for every response
// and added to each script and style tag.
//
// Decompressing costs one pass over the file; the table holds a handful of
// files, so lookups scan it.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

struct EmbeddedAsset {
    std::string_view path;                 // "/index.html"
    std::span<const std::uint8_t> brotli;  // the file, brotli-compressed
};

// The page build's placeholder that the policy replaces.
inline constexpr std::string_view kCspPlaceholder = "__VARNEL_CSP__";

quillet::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

// The asset for a request path. The empty path and "/" mean "/index.html"; a
// path not in the table is retried as path + ".html" (announced on `log`), as
// path + "/index.html", and as "/index.html". Absent only when all of them miss.
std::optional<EmbeddedAsset> find_page_asset(std::span<const EmbeddedAsset> table,
                                             std::string_view path, std::ostream& log);

// The MIME type for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

struct CspNonces {
    std::string script;
    std::string style;
};

// Two fresh nonces from the system's cryptographic random source.
CspNonces fresh_nonces();

// The page's policy: everything from the application itself, images also from
// data URLs, connections also to the telemetry endpoint (its URL without the
// query part).
std::string content_security_policy(const CspNonces& nonces, std::string_view telemetry_url);

// `html` with the placeholder replaced by `policy` and each script, style and
// style-sheet link tag given its nonce.
std::string apply_csp(std::string_view html, std::string_view policy, const CspNonces& nonces);

struct PageResponse {
    int status;  // 200 or 404
    std::string mime_type;
    std::string body;
    std::string csp;  // empty unless the body is HTML
};

// Everything the custom protocol answers for one request path.
PageResponse serve_page_request(std::span<const EmbeddedAsset> table, std::string_view path,
                                std::string_view telemetry_url, std::ostream& log);

}  // namespace varnel
