#include "src/online/jwt_verifier.hpp"

// The library is header-only and defines functions that are not inline: this is
// the one file that includes it.
#include <jwt/jwt.hpp>

#include "src/base/base64url.hpp"
#include "src/base/utf8.hpp"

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
    const size_t first_dot = token.find('.');
    const size_t second_dot = token.find('.', first_dot + 1);
    if (first_dot == std::string_view::npos || second_dot == std::string_view::npos ||
        token.find('.', second_dot + 1) != std::string_view::npos) {
        return other("the token does not have three parts");
    }
    const std::string_view header_part = token.substr(0, first_dot);
    const std::string_view payload_part = token.substr(first_dot + 1, second_dot - first_dot - 1);
    const std::string_view signing_input = token.substr(0, second_dot);
    const std::string_view signature = token.substr(second_dot + 1);

    const auto header_bytes = base64url_decode(header_part);
    if (!header_bytes) return other("invalid header encoding: " + header_bytes.error());
    const auto header = nlohmann::json::parse(*header_bytes, nullptr, false);
    if (!header.is_object()) return other("the header is not a JSON object");
    const auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string()) return other("the header names no algorithm");
    if (alg->get_ref<const std::string&>() != "RS256") {
        return other("algorithm " + alg->dump() + " is not accepted");
    }

    const auto [valid, error] = jwt::PEMSign<jwt::algo::RS256>::verify(
        public_key_pem, jwt::string_view(signing_input.data(), signing_input.size()),
        jwt::string_view(signature.data(), signature.size()));
    if (error) return other("signature check failed: " + error.message());
    if (!valid) return other("invalid signature");

    const auto payload = base64url_decode(payload_part);
    if (!payload) return other("invalid payload encoding: " + payload.error());
    if (!is_utf8(*payload)) return other("the payload is not UTF-8");
    auto claims = read_jwt_claims(*payload);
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
