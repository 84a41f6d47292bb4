#pragma once
// Base64url without padding (RFC 4648, section 5), the encoding of every part of
// a JSON Web Token.
//
// Decoding is strict: a "=", a character outside the alphabet, a length that
// leaves one character over, or unused low bits that are not zero are refused,
// so a text decodes only when it is the one encoding of its bytes. Linear in the
// length.

#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

quillet::Result<std::string> base64url_decode(std::string_view text);

}  // namespace varnel
