#include "src/online/token_verification.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <variant>

#include "src/base/log.hpp"
#include "src/base/utf8.hpp"
#include "src/online/compact_token.hpp"
#include "src/online/http_client.hpp"
#include "src/online/jwt_verifier.hpp"

namespace varnel {

namespace {

spdlog::logger& log() {
    return logger(LogTarget::kAuth);
}

// Starts the one fetch of the key set, on the HTTP client's thread; its end
// hands the keys to every verification waiting for them.
void start_key_set_fetch(const IdentityProvider& provider, KeyCache& cache) {
    log().info("🔑 Fetching JWKS from {}", provider.key_set_url);
    http::Request request;
    request.url = provider.key_set_url;
    request.timeout = std::chrono::seconds(30);
    http::fetch_async(std::move(request), [&cache](http::Fetched response) {
        cache.fetch_ended([&]() -> AuthResult<PreparedKeys> {
            if (!response)
                return AuthError::validation("Failed to fetch JWKS: " + response.error());
            // The status is not looked at: an error page fails as an unreadable key set.
            auto keys = parse_key_set(response->body);
            if (!keys) return AuthError::validation("Failed to parse JWKS: " + keys.error());
            log().info("✅ Fetched {} JWKS keys", keys->size());
            return prepare_keys(*keys);
        }());
    });
}

size_t count_parts(const std::string& token) {
    return static_cast<size_t>(std::count(token.begin(), token.end(), '.')) + 1;
}

// Logs that the payload could be read, and its size; never its text, which is
// part of the bearer token.
void log_payload_size(const std::string& payload) {
    if (!is_utf8(payload)) return;
    log().info("🔍 Raw JWT payload:");
    log().info("({} bytes, not shown)", payload.size());
}

// Refuses a token that is not three parts of canonical base64url before any
// fetch: such a token is never genuine, and no library may see its bytes.
std::optional<AuthError> refuse_malformed(const std::string& token) {
    if (const size_t parts = count_parts(token); parts != 3) {
        log().error("❌ Invalid JWT format - expected 3 parts, got {}", parts);
        return AuthError::invalid_token();
    }
    const auto parts = read_compact_token(token);
    if (!parts) {
        log().error("❌ Invalid JWT encoding: {}", parts.error());
        return AuthError::invalid_token();
    }
    log_payload_size(parts->payload);
    return std::nullopt;
}

// The token checked with each RSA key of the set in turn.
AuthResult<JwtClaims> verify_with_keys(const std::string& token, const PreparedKeys& keys,
                                       const IdentityProvider& provider) {
    const VerifierConfig config{provider.issuer};
    std::optional<VerifierError> last_error;
    std::optional<JwtClaims> claims;
    for (const PreparedKey& key : *keys) {
        if (key.kty != "RSA") continue;
        if (!key.public_key_pem) {
            log().warn("⚠️ Failed to create decoding key: {}", key.public_key_pem.error());
            continue;
        }
        auto outcome = verify_rs256(token, *key.public_key_pem, config, unix_now());
        if (auto* verified = std::get_if<JwtClaims>(&outcome)) {
            claims = std::move(*verified);
            break;
        }
        last_error = std::get<VerifierError>(std::move(outcome));
    }

    if (!claims) {
        if (!last_error) {
            log().error("❌ No suitable RSA keys found in JWKS");
            return AuthError::invalid_token();
        }
        log().error("❌ JWT validation failed with all keys: {}", last_error->text);
        if (last_error->kind == VerifierError::Kind::kExpired) return AuthError::token_expired();
        if (last_error->kind == VerifierError::Kind::kIssuer) {
            return AuthError::validation("Invalid issuer: " + last_error->text);
        }
        return AuthError::invalid_token();
    }
    if (claims->exp < unix_now()) return AuthError::token_expired();

    log().info("✅ JWT signature verified and validated for user: {}",
               claims->email ? "Some(\"" + *claims->email + "\")" : std::string("None"));
    log().info("  - sub: {}", claims->sub);
    log().info("  - exp: {}", claims->exp);
    log().info("  - iss: {}", claims->iss);
    return std::move(*claims);
}

}  // namespace

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void validate_token_when_ready(std::string token, std::function<void(AuthResult<JwtClaims>)> then,
                               const IdentityProvider& provider, KeyCache& cache) {
    if (auto refused = refuse_malformed(token)) return then(std::move(*refused));
    cache.when_ready(
        [token = std::move(token), then = std::move(then),
         provider](const AuthResult<PreparedKeys>& keys) {
            if (!keys) return then(keys.error());
            then(verify_with_keys(token, *keys, provider));
        },
        [&] { start_key_set_fetch(provider, cache); });
}

AuthResult<JwtClaims> validate_token(const std::string& token, const IdentityProvider& provider,
                                     KeyCache& cache) {
    std::promise<AuthResult<JwtClaims>> outcome;
    validate_token_when_ready(
        token, [&outcome](AuthResult<JwtClaims> claims) { outcome.set_value(std::move(claims)); },
        provider, cache);
    return outcome.get_future().get();
}

}  // namespace varnel
