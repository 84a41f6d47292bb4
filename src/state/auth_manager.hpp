#pragma once
// AuthManager: what the application knows about the signed-in user (the managed
// state `authState`).
//
// The three fields are set together, by a sign-in or by loading the stored
// token, and cleared together by a sign-out; all absent at start-up. Whoever
// reads or writes them holds the `authState` lock. The user counts as signed in
// while the current second is strictly before `token_expiry`; the token is not
// verified again for that test.

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

struct AuthManager {
    std::optional<std::int64_t> token_expiry;  // the token's "exp", Unix seconds
    std::optional<std::string> token;          // exactly as received or loaded
    std::optional<std::string> user_email;     // the token's "email", when it has one

    bool is_signed_in(std::int64_t now_seconds) const {
        return token_expiry && now_seconds < *token_expiry;
    }
    void clear() { *this = AuthManager{}; }
};

}  // namespace varnel
