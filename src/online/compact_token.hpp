#pragma once
// The compact form of a JSON Web Token: header, payload and signature, each
// base64url without padding, joined by ".".
//
// A token is read only when its text is the one encoding of its parts: exactly
// three non-empty parts, each strict base64url (no "=", blank, line end, "+" or
// "/", no byte outside the alphabet, unused low bits zero). Everything else is
// refused here, before any of its bytes reaches a library, so that a library's
// decoder never sees a byte it does not expect, and a token that passes can be
// sent back verbatim as a header value. Linear in the token's length.

#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

struct CompactToken {
    // Views into the token text, which must outlive them.
    std::string_view signing_input;   // header "." payload, what the signature covers
    std::string_view signature_text;  // the third part as written
    // The decoded parts.
    std::string header;
    std::string payload;
    std::string signature;
};

// The token's parts; the error says which part is wrong and why.
quillet::Result<CompactToken> read_compact_token(std::string_view token);

}  // namespace varnel
