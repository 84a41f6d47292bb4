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
// `generation` keeps the sign-in commands in the order they were sent although
// they wait on the network outside their turn: every command that may change
// the sign-in state takes a new number when its turn comes, and one that
// waited stores only while its number is still the latest. A later command
// thus voids an earlier one still under way; a sign-out is never undone.

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

struct AuthManager {
    std::optional<std::int64_t> token_expiry;  // the token's "exp", Unix seconds
    std::optional<std::string> token;          // exactly as received or loaded
    std::optional<std::string> user_email;     // the token's "email", when it has one
    std::uint64_t generation = 0;              // of the last command that may change the above

    bool is_signed_in(std::int64_t now_seconds) const {
        return token_expiry && now_seconds < *token_expiry;
    }
    // The three fields; the generation goes on counting.
    void clear() {
        token_expiry.reset();
        token.reset();
        user_email.reset();
    }
};

}  // namespace varnel
