/*
 * Parses a URL with libcurl's URL API, percent-encodes its path and then its query, each with its
 * own byte set, and reads the whole URL back. The handle is freed by its unique_ptr, and each
 * string libcurl hands out is copied, then released with curl_free. Any failure to parse, set or
 * read yields a failed Result.
 */
#include "src/online/request_url.hpp"

#include <curl/curl.h>

#include <memory>

namespace varnel {

namespace {

using Handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

bool in_query_set(unsigned char c) {
    // Controls, space, DEL and every byte from 0x80 up, plus quotes, "#" and angle brackets; "%"
    // is not in the set, so escapes already written stay as they are.
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}

bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

std::string encoded(std::string_view text, bool (*in_set)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_set(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Re-encodes one part in place; a part the URL does not have is left out.
bool encode_part(CURLU* url, CURLUPart part, bool (*in_set)(unsigned char)) {
    char* raw = nullptr;
    // A part the URL lacks (no query, say) makes the get fail, and that is not an error.
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return true;
    const std::string text = encoded(raw, in_set);
    curl_free(raw);
    return curl_url_set(url, part, text.c_str(), 0) == CURLUE_OK;
}

}  // namespace

quillet::Result<std::string> normalize_request_url(std::string_view text) {
    Handle url(curl_url(), curl_url_cleanup);
    const std::string input(text);
    if (const CURLUcode rc =
            curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_ALLOW_SPACE);
        rc != CURLUE_OK) {
        return quillet::fail(std::string("invalid URL: ") + curl_url_strerror(rc));
    }
    if (!encode_part(url.get(), CURLUPART_PATH, in_path_set) ||
        !encode_part(url.get(), CURLUPART_QUERY, in_query_set)) {
        return quillet::fail("invalid URL: cannot encode " + input);
    }
    char* out = nullptr;
    if (const CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &out, 0); rc != CURLUE_OK) {
        return quillet::fail(std::string("invalid URL: ") + curl_url_strerror(rc));
    }
    std::string result(out);
    curl_free(out);
    return result;
}

}  // namespace varnel
