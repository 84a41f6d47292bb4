#pragma once
// validate_token: whether a bearer token is a genuine, current sign-in token of
// the identity provider, and its claims.
//
// The token must have three dot-separated parts, each strict base64url and
// written in its one canonical form (compact_token.hpp); anything else is
// refused as InvalidToken before any fetch. The provider's key set is fetched
// over HTTPS on the first call of the process (30 s at most, one fetch shared by
// every call that needs it meanwhile), its keys built once and kept in the key
// cache; then every RSA key of the set is tried in order with the JWT verifier
// (RS256 only, "exp" with 60 s of leeway, the provider's base URL as the one
// issuer). The first key that verifies wins. When none does, only the last
// attempt's error counts: expired → TokenExpired, wrong issuer →
// ValidationError "Invalid issuer: ...", anything else → InvalidToken; a set
// without a usable RSA key → InvalidToken. A verified token whose "exp" lies
// before the current second is still refused as expired: the leeway only keeps
// the verifier from refusing first.
//
// Logs go to `varnel::auth`. Of the token itself only lengths are ever logged.

#include <cstdint>
#include <functional>
#include <string>

#include "src/base/endpoints.hpp"
#include "src/online/auth_error.hpp"
#include "src/online/json_web_keys.hpp"
#include "src/online/jwt_claims.hpp"

namespace varnel {

struct IdentityProvider {
    std::string issuer{endpoints::kIdentityUrl};  // also the one accepted issuer
    std::string key_set_url{endpoints::kKeySetUrl};
};

// Hands `then` the outcome of the verification without waiting for it: at once,
// on this thread, when the token is refused before any fetch or the key set is
// cached; otherwise on the HTTP client's thread when the one fetch under way
// ends. Every verification that finds the cache empty waits on that same fetch
// and holds no thread meanwhile.
void validate_token_when_ready(std::string token, std::function<void(AuthResult<JwtClaims>)> then,
                               const IdentityProvider& provider = {},
                               KeyCache& cache = KeyCache::process());

// The same, blocking the calling thread until the outcome is known; never call
// it from the HTTP client's thread while the key set may still be fetched.
AuthResult<JwtClaims> validate_token(const std::string& token,
                                     const IdentityProvider& provider = {},
                                     KeyCache& cache = KeyCache::process());

// The current Unix time in whole seconds.
std::int64_t unix_now();

}  // namespace varnel
