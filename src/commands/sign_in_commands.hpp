#pragma once
// The sign-in commands: signing in through the browser, staying signed in
// between runs, learning who is signed in, signing out.
//
// Sign-in runs in the system browser (`open_clerk_signin`); the token comes back
// through the local sign-in server (collected by `poll_auth_token`) or a deep
// link, and the page hands it to `handle_auth_callback`, which verifies and
// stores it. `check_auth_status` restores the sign-in from the token file at the
// next start. Those that take `authState` run as tasks in the order they were
// sent, one after another (a serial queue). None waits on the network in its
// turn or under a lock: one whose verification must first fetch the key set
// (up to 30 s, one fetch for all of them) answers later and lets the later
// ones go ahead. A sign-in that waited stores nothing when a later sign-in or
// sign-out was sent meanwhile; a status check only reads, and answers the state
// that a sign-in, a sign-out or an expired token made while it waited
// (auth_manager.hpp). The others run at once on the main thread. No log line
// shows any part of a token.
// Errors reach the page as texts with the prefixes below ("Failed to store
// token: " followed by the AuthError's text, ...). Logs go to `varnel::commands`.

#include <optional>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"
#include "src/base/json_reader.hpp"
#include "src/dispatch/deferred_reply.hpp"
#include "src/state/auth_manager.hpp"
#include "src/state/managed.hpp"

namespace varnel {

// Opens the sign-in page and starts a pending sign-in; refused with "Sign-in
// cannot complete: " and the reason while the local sign-in server failed.
quillet::Result<void> open_clerk_signin();
std::string get_auth_callback_url();
// The rejection of a sign-in overtaken, while it waited for the key set, by a
// later sign-in or sign-out: it has stored nothing.
inline constexpr std::string_view kSignInSuperseded =
    "Failed to store token: the sign-in was cancelled by a later sign-in or sign-out";

// UserInfo {"email", "user_id", "authenticated": true}.
Deferred<OrderedJson> handle_auth_callback(std::string token, Managed<AuthManager>& auth);
// AuthStatus {"authenticated", "user_email", "token_expiry"}.
Deferred<OrderedJson> check_auth_status(Managed<AuthManager>& auth);
// UserInfo, or null when nobody is signed in.
Deferred<OrderedJson> get_user_info(Managed<AuthManager>& auth);
// The token's claims, or null when there is no token.
Deferred<OrderedJson> get_jwt_claims(Managed<AuthManager>& auth);
// Ends the session in memory even when the token file cannot be removed (then
// refused with "Failed to clear token: " and the reason).
quillet::Result<void> sign_out(Managed<AuthManager>& auth);
// The token the local sign-in server received for the pending sign-in, taken
// out; null when there is none.
std::optional<std::string> poll_auth_token();
// Why sign-in through the browser cannot complete (the local sign-in server
// could not start), or null.
std::optional<std::string> get_auth_server_error();
// The token's payload text, decoded but not verified.
quillet::Result<std::string> get_raw_jwt_payload(std::string token);

}  // namespace varnel
