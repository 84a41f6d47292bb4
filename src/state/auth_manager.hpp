#pragma once
// AuthManager: what the application knows about the signed-in user (the managed
// state `authState`).
//
// The three fields are set together, by a sign-in or by loading the stored
// token, and cleared together by a sign-out; all absent at start-up. Whoever
// reads or writes them holds the `authState` lock. The user counts as signed in
// while the current second is strictly before `token_expiry`; the token is not
// verified again for that test.
//
// The sign-in commands wait on the network outside their turn, so they keep
// two counts to stay in the order they were sent. A sign-in or a sign-out
// takes a new `sign_in_ticket` when its turn comes, and a sign-in that waited
// stores only while its ticket is still the latest: a later sign-in or
// sign-out voids it, and a sign-out is never undone. `changes` counts the
// actual changes of the stored sign-in (a sign-in stored, a sign-out, an
// expired token deleted): a status check that read the token file before a
// change answers the state that change made. Once this process has signed in
// or out, these fields decide and the token file is not loaded again
// (`decided_in_process`), even when a sign-out could not remove it.

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

struct AuthManager {
    std::optional<std::int64_t> token_expiry;  // the token's "exp", Unix seconds
    std::optional<std::string> token;          // exactly as received or loaded
    std::optional<std::string> user_email;     // the token's "email", when it has one
    std::uint64_t sign_in_ticket = 0;
    std::uint64_t changes = 0;
    bool decided_in_process = false;

    bool is_signed_in(std::int64_t now_seconds) const {
        return token_expiry && now_seconds < *token_expiry;
    }
    // The three fields; the counts go on.
    void clear() {
        token_expiry.reset();
        token.reset();
        user_email.reset();
    }
};

}  // namespace varnel
