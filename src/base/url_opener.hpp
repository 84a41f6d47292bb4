#pragma once
// Opening a URL in the desktop's default browser.
//
// The window shell installs the desktop's opener at start-up; the page's links
// and the sign-in page both go through it, never through a command shell.
// Without a shell (the headless driver, tests) nothing is installed and every
// request fails. Installing happens once, before any command runs.

#include <functional>
#include <string>

#include "quillet/src/result.hpp"

namespace varnel {

using UrlOpener = std::function<quillet::Result<void>(const std::string& url)>;

void install_url_opener(UrlOpener opener);

// Fails with the opener's error text, or when none is installed.
quillet::Result<void> open_in_browser(const std::string& url);

}  // namespace varnel
