#pragma once
// Whitespace around a text read from outside: a file's line, an environment
// variable's directive, a header of an HTTP reply.

#include <string_view>

namespace varnel {

// `text` without the spaces, tabs, carriage returns and line feeds that begin
// or end it; a view into `text`.
constexpr std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace varnel
