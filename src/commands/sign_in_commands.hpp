#pragma once
// The sign-in commands: signing in through the browser, staying signed in
// between runs, learning who is signed in, signing out.
//
// Sign-in runs in the system browser (`open_clerk_signin`); the token comes back
// through the local sign-in server (collected by `poll_auth_token`) or a deep
// link, and the page hands it to `handle_auth_callback`, which verifies and
// stores it. `check_auth_status` restores the sign-in from the token file at the
// next start. Those that take `authState` hold it for their whole body, the
// key-set fetch of a first verification included (up to 30 s), so they all run
// as tasks: nothing on the main thread takes that state, and the window never
// waits for the fetch. The others run at once on the main thread. No log line
// shows any part of a token.
// Errors reach the page as texts with the prefixes below ("Failed to store
// token: " followed by the AuthError's text, ...). Logs go to `varnel::commands`.

#include <optional>
#include <string>

#include "quillet/src/result.hpp"
#include "src/base/json_reader.hpp"
#include "src/state/auth_manager.hpp"
#include "src/state/managed.hpp"

namespace varnel {

// Opens the sign-in page and starts a pending sign-in; refused with "Sign-in
// cannot complete: " and the reason while the local sign-in server failed.
quillet::Result<void> open_clerk_signin();
std::string get_auth_callback_url();
// UserInfo {"email", "user_id", "authenticated": true}.
quillet::Result<OrderedJson> handle_auth_callback(std::string token, Managed<AuthManager>& auth);
// AuthStatus {"authenticated", "user_email", "token_expiry"}.
quillet::Result<OrderedJson> check_auth_status(Managed<AuthManager>& auth);
// UserInfo, or null when nobody is signed in.
quillet::Result<OrderedJson> get_user_info(Managed<AuthManager>& auth);
// The token's claims, or null when there is no token.
quillet::Result<OrderedJson> get_jwt_claims(Managed<AuthManager>& auth);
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
