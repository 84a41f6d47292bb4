#pragma once
// The JWT verifier: checks one compact JSON Web Token against one RSA public key.
//
// In this order: the token must be in its canonical compact form
// (compact_token.hpp), so that no byte the library does not expect reaches it;
// the header's "alg" must be exactly "RS256" (a token naming "none", HS256 or
// anything else is refused before the key is touched); the signature,
// RSASSA-PKCS1-v1_5 with SHA-256 over the first two parts, is checked by the
// cpp-jwt library with OpenSSL; the payload is read as JwtClaims; then
// "exp" must not lie more than `leeway` seconds before `now`, and "iss" must be
// exactly `issuer`. "nbf" and the audience are not tested.
//
// The caller tells an expired token and a wrong issuer from every other failure
// by the error's kind; the texts are for the log and the issuer message.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/online/jwt_claims.hpp"

namespace varnel {

struct VerifierError {
    enum class Kind { kExpired, kIssuer, kOther };
    Kind kind;
    std::string text;
};

struct VerifierConfig {
    std::string issuer;
    std::int64_t leeway_seconds = 60;
};

std::variant<JwtClaims, VerifierError> verify_rs256(std::string_view token,
                                                    const std::string& public_key_pem,
                                                    const VerifierConfig& config,
                                                    std::int64_t now_seconds);

}  // namespace varnel
