#pragma once
// JwtClaims: the claims of a sign-in token that the application reads.
//
// Read from the token's payload, a JSON object: "sub", "exp", "iat" and "iss"
// are required; the others may be absent (or null). Texts must be JSON strings
// and numbers integers within the signed 64-bit range; any other type, or a
// listed claim given twice, makes the payload unreadable. Unlisted claims are
// ignored. Written out again, the claims form an object with the keys in the
// order below, an absent claim as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillet/src/result.hpp"

namespace varnel {

struct JwtClaims {
    std::string sub;
    std::int64_t exp = 0;  // Unix seconds
    std::int64_t iat = 0;  // Unix seconds
    std::string iss;
    std::optional<std::string> aud;
    std::optional<std::string> azp;
    std::optional<std::string> sid;
    std::optional<std::int64_t> v;
    std::optional<std::string> sts;
    std::optional<std::int64_t> nbf;
    std::optional<std::string> jti;
    std::optional<std::string> email;
};

// The claims of a payload text; the error names "struct JwtClaims".
quillet::Result<JwtClaims> read_jwt_claims(std::string_view payload);

nlohmann::ordered_json claims_json(const JwtClaims& claims);

}  // namespace varnel
