/*
 * Answers one request path from the compiled-in asset table. serve_page_request runs the whole
 * path: find_page_asset picks the asset, brotli_decompress restores its bytes, and mime_type_for
 * names the type. Only HTML then goes further: fresh_nonces draws two nonces,
 * content_security_policy builds the policy around them, and apply_csp writes that policy and the
 * nonces into the markup. Every function but the nonce source is pure over its arguments, so the
 * only state between requests is the table itself.
 */
#include "src/page/page_assets.hpp"

#include <array>
#include <ostream>
#include <utility>

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace varnel {

// Decodes the whole input in one call sequence, appending each filled part of a 64 KiB buffer to
// `out` and looping only while the decoder reports that its output buffer ran full.
quillet::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return quillet::fail("brotli: out of memory");
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer;
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    BrotliDecoderResult result;
    do {
        std::uint8_t* next_out = buffer.data();
        std::size_t available_out = buffer.size();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // The decoder is freed before the outcome is judged; the checks below read only the local
    // `result` and `available_in`.
    BrotliDecoderDestroyInstance(state);
    // A stream that stops early (needs more input), a decoding error, and a complete stream
    // followed by extra bytes all fail alike.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return quillet::fail("brotli: corrupt or truncated stream");
    }
    return out;
}

namespace {

// A linear scan with exact, case-sensitive matching; if a path appears twice, the first entry
// wins.
std::optional<EmbeddedAsset> lookup(std::span<const EmbeddedAsset> table, std::string_view path) {
    for (const EmbeddedAsset& asset : table) {
        if (asset.path == path) return asset;
    }
    return std::nullopt;
}

}  // namespace

std::optional<EmbeddedAsset> find_page_asset(std::span<const EmbeddedAsset> table,
                                             std::string_view path, std::ostream& log) {
    const std::string index = "/index.html";
    std::string wanted = path.empty() || path == "/" ? index : std::string(path);
    // A path given without its leading slash, such as "about", becomes "/about" before any lookup.
    if (wanted.front() != '/') wanted.insert(0, 1, '/');
    if (auto asset = lookup(table, wanted)) return asset;
    // The line is written on every first miss, even when a later fallback then finds the asset.
    log << "asset " << wanted << " not found; trying " << wanted << ".html\n";
    if (auto asset = lookup(table, wanted + ".html")) return asset;
    // For "/docs/" the ".html" try is "/docs/.html", and this strips the slash so that the next
    // try is "/docs/index.html" rather than "/docs//index.html".
    const std::string directory =
        wanted.back() == '/' ? wanted.substr(0, wanted.size() - 1) : wanted;
    if (auto asset = lookup(table, directory + index)) return asset;
    // The last resort lets unknown routes load the application shell; the result is absent only if
    // the table has no "/index.html".
    return lookup(table, index);
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},     {".png", "image/png"},         {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"}, {".json", "application/json"}, {".woff2", "font/woff2"},
        {".woff", "font/woff"},   {".txt", "text/plain"},
    };
    // The first matching suffix wins, case-sensitively; "x.mjs" already matches ".js" and gets the
    // same type, and any other extension falls through to the generic binary type.
    for (const auto& [extension, type] : kTypes) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

namespace {

std::string random_nonce() {
    // 18 random bytes encode to exactly 24 base64 characters with no padding, since 18 is a
    // multiple of 3; the array holds those 24 plus the terminating NUL that EVP_EncodeBlock
    // writes.
    std::array<unsigned char, 18> bytes;
    // The nonce only shields the page from injected markup; a failing random
    // source is a broken system, not bad input.
    if (RAND_bytes(bytes.data(), bytes.size()) != 1) std::terminate();
    std::array<unsigned char, 4 * (bytes.size() / 3) + 1> text;
    // The returned length leaves out the NUL, so the string holds just the 24 characters.
    const int length = EVP_EncodeBlock(text.data(), bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(text.data()), length);
}

}  // namespace

CspNonces fresh_nonces() {
    // Scripts and styles get separate nonces, each drawn anew on every call.
    return {random_nonce(), random_nonce()};
}

std::string content_security_policy(const CspNonces& nonces, std::string_view telemetry_url) {
    std::string policy = "default-src 'self'; img-src 'self' data:; connect-src 'self'";
    // A source expression has no query part: the endpoint's base URL ends in
    // "/?", and "/" already admits every request below it.
    const std::string_view telemetry_source = telemetry_url.substr(0, telemetry_url.find('?'));
    // Without a '?' the whole URL is kept; an empty telemetry URL adds nothing to connect-src.
    if (!telemetry_source.empty()) (policy += ' ') += telemetry_source;
    policy += "; script-src 'self' 'nonce-" + nonces.script + "'";
    policy += "; style-src 'self' 'nonce-" + nonces.style + "'";
    return policy;
}

namespace {

void add_nonce_after(std::string& html, std::string_view tag, std::string_view nonce) {
    const std::string attribute = " nonce=\"" + std::string(nonce) + "\"";
    // Each search resumes past the tag and the attribute just inserted, so a tag is never given
    // two nonces. For example, "<script src=a.js>" becomes "<script nonce="N" src=a.js>". Only
    // links spelled exactly as <link rel="stylesheet" are matched.
    for (std::size_t at = html.find(tag); at != std::string::npos;
         at = html.find(tag, at + tag.size() + attribute.size())) {
        html.insert(at + tag.size(), attribute);
    }
}

}  // namespace

std::string apply_csp(std::string_view html, std::string_view policy, const CspNonces& nonces) {
    std::string out(html);
    // Only the first placeholder is replaced, and this happens before any nonces are inserted.
    if (const auto at = out.find(kCspPlaceholder); at != std::string::npos) {
        out.replace(at, kCspPlaceholder.size(), policy);
    }
    add_nonce_after(out, "<script", nonces.script);
    add_nonce_after(out, "<style", nonces.style);
    add_nonce_after(out, "<link rel=\"stylesheet\"", nonces.style);
    return out;
}

PageResponse serve_page_request(std::span<const EmbeddedAsset> table, std::string_view path,
                                std::string_view telemetry_url, std::ostream& log) {
    const auto asset = find_page_asset(table, path, log);
    // A miss is answered with a plain-text 404 and no policy.
    if (!asset) return {404, "text/plain", "Not found", ""};
    auto body = brotli_decompress(asset->brotli);
    // A decoding failure is answered with 500, and its body is the decoder's error text.
    if (!body) return {500, "text/plain", body.error(), ""};
    const std::string_view mime = mime_type_for(asset->path);
    // Non-HTML bytes pass through unchanged, with an empty policy.
    if (mime != "text/html") return {200, std::string(mime), std::move(*body), ""};
    // The same policy text goes into the markup and into the returned `csp`, so the header and the
    // meta tag always agree.
    const CspNonces nonces = fresh_nonces();
    std::string policy = content_security_policy(nonces, telemetry_url);
    std::string html = apply_csp(*body, policy, nonces);
    return {200, std::string(mime), std::move(html), std::move(policy)};
}

}  // namespace varnel
