#pragma once
// A request URL made fit to send: parsed by libcurl's URL parser, then written
// back with the characters that a URL may not hold in its path or query (a
// space, a quote, "<", ">", controls, bytes beyond ASCII) percent-encoded as a
// browser's URL parser encodes them; "%" and everything else stay as written.
// Values inserted into a URL as they are (the trainer settings) are sent this
// way, so they cannot break the request, though they can still add query keys.

#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

quillet::Result<std::string> normalize_request_url(std::string_view url);

}  // namespace varnel
