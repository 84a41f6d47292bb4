/*
 * Keeps one process-wide opener in a function-local static and forwards each request to it,
 * failing with a fixed text while it is empty.
 */
#include "src/base/url_opener.hpp"

#include <utility>

namespace varnel {

namespace {

UrlOpener& installed() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

void install_url_opener(UrlOpener opener) {
    installed() = std::move(opener);
}

quillet::Result<void> open_in_browser(const std::string& url) {
    if (!installed()) return quillet::fail("no desktop browser is available");
    return installed()(url);
}

}  // namespace varnel
