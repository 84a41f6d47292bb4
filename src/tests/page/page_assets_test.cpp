/*
 * Tests the embedded page assets: a table maps request paths to Brotli-compressed bytes, and
 * requests are looked up with fallbacks, decompressed, typed by extension and, for HTML, served
 * with a Content-Security-Policy. That policy's script and style nonces are also written into the
 * page's tags. Each test builds its own table from text compressed by the local helper, so every
 * expected body is known plain text. Lookup writes to a caller-supplied stream when it tries a
 * fallback, and the tests read that stream to tell which route was taken.
 */
#include "src/page/page_assets.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace varnel {
namespace {

// Compresses with the encoder's default quality, window and mode, so the tests feed
// brotli_decompress real streams. `size` goes in as the buffer's capacity and comes out as the
// bytes written, and the vector is then cut to that length.
std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A minimal page with three spots the HTML test expects rewritten: the placeholder in the meta
// tag's content, one module script tag and one stylesheet link.
const std::string kIndex =
    "<!doctype html><html><head>"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"__VARNEL_CSP__\" />"
    "<script type=\"module\" crossorigin src=\"/assets/index-1.js\"></script>"
    "<link rel=\"stylesheet\" crossorigin href=\"/assets/style-1.css\">"
    "</head><body><div id=\"app\"></div></body></html>";

// The compressed buffers are declared before `table`, so member order builds them before the table
// is initialized from them. The table has no stylesheet, and "/docs/index.html" gives the folder
// fallback something to find.
struct Fixture {
    std::vector<std::uint8_t> index = compress(kIndex);
    std::vector<std::uint8_t> about = compress("about page");
    std::vector<std::uint8_t> docs = compress("docs index");
    std::vector<std::uint8_t> script = compress("console.log(1)");
    std::vector<EmbeddedAsset> table = {
        {"/index.html", index},
        {"/about.html", about},
        {"/docs/index.html", docs},
        {"/assets/index-1.js", script},
    };
};

TEST(PageAssets, BrotliRoundTripsTextAndBinary) {
    std::string binary;
    // The multiplier is odd, so the bytes cycle through all 256 values: i = 1 gives 7919 % 256 =
    // 239.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) % 256);
    for (const std::string& original : {std::string(), std::string("Varnel"), binary}) {
        const auto compressed = compress(original);
        // The result is an expected-like value; on failure its error text is printed by the
        // assertion.
        const auto restored = brotli_decompress(compressed);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(*restored, original);
    }
}

TEST(PageAssets, CorruptOrTruncatedBrotliIsAnError) {
    auto compressed = compress(kIndex);
    // A stream cut three bytes short must fail outright rather than return the part decoded so
    // far.
    const std::vector<std::uint8_t> truncated(compressed.begin(), compressed.end() - 3);
    EXPECT_FALSE(brotli_decompress(truncated));
    const std::vector<std::uint8_t> garbage = {0xff, 0xfe, 0x00, 0x13};
    EXPECT_FALSE(brotli_decompress(garbage));
}

// The cases trace the lookup order: an exact entry, then the path with ".html" added, then with
// "/index.html" added, and last the root page. For example "/about" misses, so "/about.html" is
// tried and found. "/docs" misses both the exact and ".html" forms and lands on
// "/docs/index.html".
TEST(PageAssets, LookupFallsBackInOrder) {
    const Fixture f;
    struct Case {
        std::string_view request;
        std::string_view served;
        bool announces_html_fallback;
        std::string_view why;
    };
    const Case cases[] = {
        {"", "/index.html", false, "the empty path is the page"},
        {"/", "/index.html", false, "the root is the page"},
        {"/assets/index-1.js", "/assets/index-1.js", false, "a file of the table"},
        {"/about", "/about.html", true, ".html appended"},
        {"/docs", "/docs/index.html", true, "/index.html appended"},
        {"/docs/", "/docs/index.html", true, "a folder path with its slash"},
        {"/results/view", "/index.html", true, "anything else is the single page"},
        {"assets/index-1.js", "/assets/index-1.js", false, "a path without its leading slash"},
    };
    for (const Case& c : cases) {
        std::ostringstream log;
        const auto asset = find_page_asset(f.table, c.request, log);
        ASSERT_TRUE(asset) << c.why;
        EXPECT_EQ(asset->path, c.served) << c.why;
        // A fallback shows up as a logged line ending in ".html". Exact hits, the root and a path
        // missing its leading slash must log no such line.
        EXPECT_EQ(log.str().find(".html\n") != std::string::npos, c.announces_html_fallback)
            << c.why << ": " << log.str();
    }
}

TEST(PageAssets, MissingPathIsNamedOnTheLog) {
    const Fixture f;
    std::ostringstream log;
    (void)find_page_asset(f.table, "/about", log);
    // The whole log is compared, so the first miss must name both the request and the next
    // candidate, and nothing more is written once "/about.html" is found.
    EXPECT_EQ(log.str(), "asset /about not found; trying /about.html\n");
}

// With no "/index.html" in the table the last fallback has nothing to serve, so lookup returns
// empty and serving turns that into status 404.
TEST(PageAssets, WithoutAnIndexAnUnknownPathIsNotFound) {
    const auto script = compress("x");
    const std::vector<EmbeddedAsset> table = {{"/assets/a.js", script}};
    std::ostringstream log;
    EXPECT_FALSE(find_page_asset(table, "/missing", log));
    EXPECT_EQ(serve_page_request(table, "/missing", "", log).status, 404);
}

TEST(PageAssets, MimeTypes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "text/html"},        {"/assets/index-1.js", "text/javascript"},
        {"/assets/style-1.css", "text/css"}, {"/favicon.png", "image/png"},
        {"/a.svg", "image/svg+xml"},         {"/blob", "application/octet-stream"},
    };
    // An unknown or missing extension falls back to the generic binary type.
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(PageAssets, HtmlCarriesThePolicyWithFreshNoncesInHeaderAndTags) {
    const Fixture f;
    std::ostringstream log;
    const std::string telemetry = "https://telemetry.example.test/?";
    // Collects every nonce across both rounds, so a nonce repeated within one response or between
    // the two fails the insert.
    std::set<std::string> seen;
    for (int round = 0; round < 2; ++round) {
        const PageResponse r = serve_page_request(f.table, "/", telemetry, log);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.mime_type, "text/html");

        std::smatch m;
        const std::regex policy_form(
            "^default-src 'self'; img-src 'self' data:; connect-src 'self' (\\S+); "
            "script-src 'self' 'nonce-([A-Za-z0-9+/=]{24})'; "
            "style-src 'self' 'nonce-([A-Za-z0-9+/=]{24})'$");
        ASSERT_TRUE(std::regex_match(r.csp, m, policy_form)) << r.csp;
        // The telemetry address reaches connect-src with its trailing "?" dropped.
        EXPECT_EQ(m[1].str(), "https://telemetry.example.test/");
        const std::string script_nonce = m[2], style_nonce = m[3];
        EXPECT_NE(script_nonce, style_nonce);
        EXPECT_TRUE(seen.insert(script_nonce).second) << "a nonce was used twice";
        EXPECT_TRUE(seen.insert(style_nonce).second) << "a nonce was used twice";

        // The placeholder must be gone, the meta content must equal the header policy exactly, and
        // each nonce attribute is expected right after "<script" and after the stylesheet's rel
        // attribute.
        EXPECT_EQ(r.body.find(kCspPlaceholder), std::string::npos);
        EXPECT_NE(r.body.find("content=\"" + r.csp + "\""), std::string::npos);
        EXPECT_NE(r.body.find("<script nonce=\"" + script_nonce + "\" type=\"module\""),
                  std::string::npos);
        EXPECT_NE(r.body.find("<link rel=\"stylesheet\" nonce=\"" + style_nonce + "\""),
                  std::string::npos);
    }
}

TEST(PageAssets, OtherFilesAreServedAsTheyAreWithoutPolicy) {
    const Fixture f;
    std::ostringstream log;
    const PageResponse r = serve_page_request(f.table, "/assets/index-1.js", "", log);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.mime_type, "text/javascript");
    // Non-HTML bodies come back decompressed but otherwise unchanged, and an empty csp means no
    // policy header is sent.
    EXPECT_EQ(r.body, "console.log(1)");
    EXPECT_TRUE(r.csp.empty());
}

}  // namespace
}  // namespace varnel
