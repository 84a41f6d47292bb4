#pragma once
// The pending sign-in: whether a sign-in started from this window is under
// way, and the token the local sign-in server received for it, until someone
// takes it.
//
// One process-wide slot behind its own mutex, closed and empty at start.
// `open_sign_in` (the page's "Sign In") opens it for the page's polling window.
// The first token stored ends the sign-in: a later one is refused and replaces
// nothing, so a forged callback that follows the genuine one cannot sign the
// user into another account. Only a token in the compact form of a signed token
// (compact_token.hpp), of at most kMaxTokenBytes, is stored: anything else
// (an empty token among them) is refused and leaves the sign-in pending for
// the genuine one. The token then waits, for `take`
// (`poll_auth_token`) only, once; a hand-in (`end_sign_in`) drops it. Once the
// window has passed the slot reads as closed and empty: a token that nobody
// asked for is readable by no one, and a page that never started a sign-in
// cannot be signed into another account.
// Every lock is held only to open, store, read, take or close.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace varnel::pending_token {

// The page polls for five minutes after it opens the sign-in page.
inline constexpr std::chrono::steady_clock::duration kSignInWindow = std::chrono::minutes(5);

// A sign-in token is a few KiB at most; the local server reads no longer head.
inline constexpr std::size_t kMaxTokenBytes = 8192;

// Opens a sign-in for `window` from now, emptying the slot.
void open_sign_in(std::chrono::steady_clock::duration window = kSignInWindow);
// True from `open_sign_in` until its first token, its end or its window's end.
bool sign_in_pending();
enum class Stored {
    kStored,      // the sign-in has ended with this token
    kNotPending,  // no sign-in was waiting for a token
    kMalformed,   // not a signed token's form: the sign-in goes on
};
// Stores the token while a sign-in is pending and the token is well formed,
// which ends the sign-in; otherwise nothing is stored and nothing changes.
Stored store(std::string token);
// Whether a token waits to be taken; the token itself stays where it is.
bool token_waiting();
// The waiting token, taken out.
std::optional<std::string> take();
// Ends any pending sign-in and drops its token.
void end_sign_in();

}  // namespace varnel::pending_token
