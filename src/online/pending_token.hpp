#pragma once
// The pending sign-in: whether a sign-in started from this window is under
// way, and the token the local sign-in server received for it, until someone
// takes it.
//
// One process-wide slot behind its own mutex, closed and empty at start.
// `open_sign_in` (the page's "Sign In") opens it for the page's polling window;
// while it is open the server's "/auth" stores into it (replacing what was
// there). A token is handed out once: the first `take` (the server's "/poll"
// or `poll_auth_token`) empties the slot and ends the sign-in, and so does a
// hand-in (`end_sign_in`). Once the window has passed the slot reads as closed
// and empty: a token that nobody asked for is readable by no one, and a page
// that never started a sign-in cannot be signed into another account.
// Every lock is held only to open, store, take or close.

#include <chrono>
#include <optional>
#include <string>

namespace varnel::pending_token {

// The page polls for five minutes after it opens the sign-in page.
inline constexpr std::chrono::steady_clock::duration kSignInWindow = std::chrono::minutes(5);

// Opens a sign-in for `window` from now, emptying the slot.
void open_sign_in(std::chrono::steady_clock::duration window = kSignInWindow);
bool sign_in_pending();
// Stores the token while a sign-in is pending; false (and nothing stored) otherwise.
bool store(std::string token);
// The pending token, taken out; the sign-in then ends.
std::optional<std::string> take();
// Ends any pending sign-in and drops its token.
void end_sign_in();

}  // namespace varnel::pending_token
