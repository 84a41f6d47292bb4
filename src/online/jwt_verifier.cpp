#include "src/online/jwt_verifier.hpp"

// The library is header-only and defines functions that are not inline: this is
// the one file that includes it.
#include <jwt/jwt.hpp>

#include "src/base/utf8.hpp"
#include "src/online/compact_token.hpp"

namespace varnel {

namespace {

VerifierError other(std::string text) {
    return {VerifierError::Kind::kOther, std::move(text)};
}

}  // namespace

std::variant<JwtClaims, VerifierError> verify_rs256(std::string_view token,
                                                    const std::string& public_key_pem,
                                                    const VerifierConfig& config,
                                                    std::int64_t now_seconds) {
    // Only a token in its own canonical form goes further: the library decodes the
    // signature itself and must never see a byte outside base64url.
    const auto parts = read_compact_token(token);
    if (!parts) return other("malformed token: " + parts.error());
    const auto header = nlohmann::json::parse(parts->header, nullptr, false);
    if (!header.is_object()) return other("the header is not a JSON object");
    const auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string()) return other("the header names no algorithm");
    if (alg->get_ref<const std::string&>() != "RS256") {
        return other("algorithm " + alg->dump() + " is not accepted");
    }

    const auto [valid, error] = jwt::PEMSign<jwt::algo::RS256>::verify(
        public_key_pem, jwt::string_view(parts->signing_input.data(), parts->signing_input.size()),
        jwt::string_view(parts->signature_text.data(), parts->signature_text.size()));
    if (error) return other("signature check failed: " + error.message());
    if (!valid) return other("invalid signature");

    const std::string& payload = parts->payload;
    if (!is_utf8(payload)) return other("the payload is not UTF-8");
    auto claims = read_jwt_claims(payload);
    if (!claims) return other("unreadable claims: " + claims.error());

    if (claims->exp < now_seconds - config.leeway_seconds) {
        return VerifierError{VerifierError::Kind::kExpired, "the token has expired"};
    }
    if (claims->iss != config.issuer) {
        return VerifierError{VerifierError::Kind::kIssuer,
                             "the token was issued by another issuer"};
    }
    return std::move(*claims);
}

}  // namespace varnel
