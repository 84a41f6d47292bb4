#pragma once
// Percent encoding of a value placed in a URL query.
//
// The bytes A-Z, a-z, 0-9 and "-", "." "_", "~" are copied; every other byte of the UTF-8
// text becomes "%" and its two hexadecimal digits in upper case, so the result can change
// nothing about the request but the value itself. Linear in the length.

#include <string>
#include <string_view>

namespace varnel {

std::string percent_encode(std::string_view value);

}  // namespace varnel
