#pragma once
// Placeholder until the sign-in work lands: it replaces this file with the
// signed-in user's token, expiry and e-mail (all absent at start-up).

namespace varnel {

struct AuthManager {};

}  // namespace varnel
