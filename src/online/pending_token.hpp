#pragma once
// The pending sign-in token: the last token the local sign-in server received,
// until the page takes it.
//
// One process-wide slot behind its own mutex, empty at start. The server's
// "/auth" stores into it (replacing what was there) and its "/poll" reads it
// without taking it; `poll_auth_token` takes it out. Nothing else clears it.
// Every lock is held only to store, copy or take the value.

#include <optional>
#include <string>

namespace varnel::pending_token {

void store(std::string token);
std::optional<std::string> peek();
std::optional<std::string> take();

}  // namespace varnel::pending_token
