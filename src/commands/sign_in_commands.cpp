#include "src/commands/sign_in_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "src/base/base64url.hpp"
#include "src/base/endpoints.hpp"
#include "src/base/log.hpp"
#include "src/base/url_opener.hpp"
#include "src/base/utf8.hpp"
#include "src/online/json_web_keys.hpp"
#include "src/online/pending_token.hpp"
#include "src/online/sign_in_server.hpp"
#include "src/online/telemetry.hpp"
#include "src/online/token_verification.hpp"
#include "src/state/token_file.hpp"

namespace varnel {

namespace {

spdlog::logger& log() {
    return logger(LogTarget::kCommands);
}

void take_claims(AuthManager& auth, std::string token, const JwtClaims& claims) {
    auth.token = std::move(token);
    auth.token_expiry = claims.exp;
    auth.user_email = claims.email;
}

// The current token while the user counts as signed in (`require_signed_in`)
// or while there is one at all.
std::optional<std::string> current_token(Managed<AuthManager>& auth_state, bool require_signed_in) {
    auto auth = auth_state.lock();
    if (require_signed_in && !auth->is_signed_in(unix_now())) return std::nullopt;
    return auth->token;
}

std::string email_or_unknown(const JwtClaims& claims) {
    return claims.email.value_or("unknown");
}

OrderedJson user_info(const JwtClaims& claims) {
    OrderedJson info = OrderedJson::object();
    info["email"] = email_or_unknown(claims);
    info["user_id"] = claims.sub;
    info["authenticated"] = true;
    return info;
}

OrderedJson auth_status(const AuthManager& auth) {
    OrderedJson status = OrderedJson::object();
    status["authenticated"] = auth.is_signed_in(unix_now());
    status["user_email"] = auth.user_email ? OrderedJson(*auth.user_email) : OrderedJson(nullptr);
    status["token_expiry"] =
        auth.token_expiry ? OrderedJson(*auth.token_expiry) : OrderedJson(nullptr);
    return status;
}

// "{prefix}{error}" as a command failure.
quillet::Error failed(const char* prefix, const AuthError& error) {
    return fail(prefix + error.text());
}

// Answers `finish` of the verification of `token`: at once when the key set is
// cached, else when its one fetch ends, holding no thread meanwhile.
template <class Finish>
Deferred<OrderedJson> verified_then(std::string token, Finish finish) {
    return Deferred<OrderedJson>::later(
        [token = std::move(token), finish = std::move(finish)](Promise<OrderedJson> promise) {
            validate_token_when_ready(token, [finish, promise](AuthResult<JwtClaims> claims) {
                promise.settle(finish(claims));
            });
        });
}

// The claims of `token` as `write` writes them, or why it failed verification.
template <class Write>
Deferred<OrderedJson> claims_written(std::string token, Write write) {
    return verified_then(std::move(token),
                         [write](const AuthResult<JwtClaims>& claims) -> Result<OrderedJson> {
                             if (!claims)
                                 return failed("Failed to validate token: ", claims.error());
                             return write(*claims);
                         });
}

}  // namespace

Result<void> open_clerk_signin() {
    log().info("🔗 Opening sign-in with callback URL: {}", get_auth_callback_url());
    // Without our server on the callback port, whoever holds the port would
    // receive the token: the browser is not sent there at all.
    if (const auto reason = auth_server_failure()) {
        log().error("❌ [commands] Sign-in not opened: {}", *reason);
        return fail("Sign-in cannot complete: " + *reason);
    }
    // Opened first: the browser may deliver the token before the opener returns.
    pending_token::open_sign_in();
    if (auto opened = open_in_browser(std::string(endpoints::kSignInUrl)); !opened) {
        pending_token::end_sign_in();
        return fail("Failed to open browser: " + opened.error());
    }
    return {};
}

std::string get_auth_callback_url() {
    return "http://localhost:" + std::to_string(endpoints::kSignInCallbackPort) + "/auth";
}

namespace {

// The end of a sign-in once its token is verified: stored only while no later
// sign-in or sign-out has taken a ticket.
Result<OrderedJson> store_verified(Managed<AuthManager>& auth_state, const std::string& token,
                                   std::uint64_t ticket, const AuthResult<JwtClaims>& verified) {
    const auto store_failed = [](const AuthError& error) {
        log().error("❌ [commands] Failed to store token: {}", error.text());
        return failed("Failed to store token: ", error);
    };
    if (!verified) return store_failed(verified.error());
    {
        auto auth = auth_state.lock();
        if (auth->sign_in_ticket != ticket) {
            log().info("🔐 [commands] Sign-in dropped: a later sign-in command came first");
            return fail(std::string(kSignInSuperseded));
        }
        if (auto written = write_token_file(token); !written) return store_failed(written.error());
        take_claims(*auth, token, *verified);
        ++auth->changes;
        auth->decided_in_process = true;
    }
    // The answer comes from the claims just verified: verifying again here, on
    // the thread that ended the key set's fetch, could only repeat the check.
    OrderedJson info = user_info(*verified);
    const std::string email = email_or_unknown(*verified);
    log().info("✅ [commands] Authentication successful for user: {}", email);
    log_sign_in(email, verified->sub);  // in the background; its outcome is only logged
    return info;
}

// What a check answers from the AuthManager once this process has signed in or
// out: its own token, when expired, is deleted as a stored one would be.
Result<OrderedJson> status_in_memory(AuthManager& auth) {
    if (auth.token_expiry && *auth.token_expiry < unix_now()) {
        if (auto deleted = delete_token(auth); !deleted) {
            return failed("Failed to load token: ", deleted.error());
        }
        ++auth.changes;
    }
    return auth_status(auth);
}

// The end of a check once the stored token is verified. A change of the stored
// sign-in since the file was read decides the answer; otherwise the check
// loads what it read.
Result<OrderedJson> load_verified(Managed<AuthManager>& auth_state, const std::string& stored,
                                  std::uint64_t changes_seen, const AuthResult<JwtClaims>& claims) {
    auto auth = auth_state.lock();
    if (auth->changes != changes_seen) return auth_status(*auth);
    if (claims) {
        take_claims(*auth, stored, *claims);
    } else if (claims.error().kind == AuthError::Kind::kTokenExpired) {
        if (auto deleted = delete_token(*auth); !deleted) {
            return failed("Failed to load token: ", deleted.error());
        }
        ++auth->changes;
    } else {
        return failed("Failed to load token: ", claims.error());
    }
    return auth_status(*auth);
}

}  // namespace

Deferred<OrderedJson> handle_auth_callback(std::string token, Managed<AuthManager>& auth_state) {
    log().info("🔐 [commands] handle_auth_callback called with token length: {}", token.size());
    // A token handed in ends the sign-in: its copy must not wait in the slot.
    pending_token::end_sign_in();
    const std::uint64_t ticket = ++auth_state.lock()->sign_in_ticket;
    log().info("🔐 [commands] Storing token...");
    return verified_then(token,
                         [&auth_state, token, ticket](const AuthResult<JwtClaims>& verified) {
                             return store_verified(auth_state, token, ticket, verified);
                         });
}

Deferred<OrderedJson> check_auth_status(Managed<AuthManager>& auth_state) {
    std::string stored;
    std::uint64_t changes_seen = 0;
    {
        auto auth = auth_state.lock();
        if (auth->decided_in_process) return status_in_memory(*auth);
        const auto read = read_token_file();
        if (!read) return failed("Failed to load token: ", read.error());
        if (!*read) return auth_status(*auth);
        stored = std::move(**read);
        changes_seen = auth->changes;
    }
    return verified_then(stored,
                         [&auth_state, stored, changes_seen](const AuthResult<JwtClaims>& claims) {
                             return load_verified(auth_state, stored, changes_seen, claims);
                         });
}

Deferred<OrderedJson> get_user_info(Managed<AuthManager>& auth_state) {
    auto token = current_token(auth_state, true);
    if (!token) return OrderedJson(nullptr);
    return claims_written(std::move(*token), user_info);
}

Deferred<OrderedJson> get_jwt_claims(Managed<AuthManager>& auth_state) {
    auto token = current_token(auth_state, false);
    if (!token) return OrderedJson(nullptr);
    return claims_written(std::move(*token), claims_json);
}

Result<void> sign_out(Managed<AuthManager>& auth_state) {
    auto auth = auth_state.lock();
    // Voids every sign-in still under way, and ends the session in memory even
    // when the file cannot be removed: this process never loads it again.
    ++auth->sign_in_ticket;
    ++auth->changes;
    auth->decided_in_process = true;
    const auto deleted = delete_token(*auth);
    auth->clear();
    if (!deleted) return failed("Failed to clear token: ", deleted.error());
    return {};
}

std::optional<std::string> poll_auth_token() {
    return pending_token::take();
}

std::optional<std::string> get_auth_server_error() {
    return auth_server_failure();
}

Result<std::string> get_raw_jwt_payload(std::string token) {
    const auto parts = std::count(token.begin(), token.end(), '.') + 1;
    if (parts != 3) {
        return fail("Invalid JWT format - expected 3 parts, got " + std::to_string(parts));
    }
    const size_t start = token.find('.') + 1;
    auto payload =
        base64url_decode(std::string_view(token).substr(start, token.find('.', start) - start));
    if (!payload) return fail("Failed to decode base64: " + payload.error());
    if (!is_utf8(*payload)) return fail("Failed to convert to UTF-8: invalid UTF-8 sequence");
    return std::move(*payload);
}

}  // namespace varnel
