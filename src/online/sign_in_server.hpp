#pragma once
// The local sign-in server: the web site sends the browser here with the bearer
// token once the user has signed in.
//
// Plain HTTP on 127.0.0.1 and [::1] (the callback URL says "localhost"), one
// request per connection, with the limits of `LoopbackHttpServer`: only
// programs of this user are heard (the browser that brings the token is one),
// so that another local user can neither hand in a token, nor learn when one
// waits, nor hold connections open. Routes, on
// the raw request target:
//   GET /auth...?...token=T   while a sign-in is pending (see pending_token):
//                             T (up to the next "&" or "token=", as sent) becomes
//                             the pending token, which ends the sign-in,
//                             "auth-callback" goes to every window, and the
//                             browser gets a page that closes itself; with no
//                             sign-in pending (none started, or its token already
//                             came) 404, logged and nothing replaced, so that no
//                             web page can sign the user in unasked; a T that
//                             is not a signed token's compact form (an empty one
//                             among them) 400 "Malformed token", logged, and
//                             the sign-in goes on
//   GET /auth... marked by the browser as other than a top-level navigation
//                             (Sec-Fetch-Dest, Sec-Fetch-Mode), or from another
//                             Origin than the product web site: 404, logged
//   GET /auth... without token=   400 "Missing token"
//   GET /poll                 200 while a token waits for poll_auth_token, else
//                             204; never a body: the token goes to no one but
//                             the page
//   anything else             404 "Not found", requests that the HTTP library
//                             cannot read (an unknown method) included
// Only requests whose Host is 127.0.0.1:PORT or localhost:PORT are served; any
// other Host gets 404 and changes nothing, so a web page cannot reach "/poll"
// through a name that it rebinds to loopback. "/poll" answers carry the product
// web site's origin in Access-Control-Allow-Origin, every other answer "*".
// The log (`varnel::auth_server`) shows each request's method and target cut
// before its first "?" or "token=", never a token.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quillet/src/result.hpp"
#include "src/online/app_handle.hpp"

namespace varnel {

class LoopbackHttpServer;

// The page that the browser shows after "/auth": it closes itself, or says so.
inline constexpr std::string_view kSignedInPage =
    "<!DOCTYPE html><html><body><script>window.close();setTimeout(()=>{window.closed||"
    "(document.body.textContent=\"Signed in! You can close this tab.\")},200)</script>"
    "</body></html>";

class SignInServer {
  public:
    // Binds both loopback addresses on `port` (0: any free port); fails with
    // "Failed to start auth server: " and the system's reason.
    static quillet::Result<std::unique_ptr<SignInServer>> bind(std::uint16_t port, AppHandle& app);
    ~SignInServer();  // stops serving and waits for its threads

    std::uint16_t port() const { return port_; }
    // Serves on threads of its own until destruction.
    void start();

  private:
    SignInServer(AppHandle& app);

    AppHandle& app_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::uint16_t port_ = 0;
};

// The application's server on the callback port, for the rest of the process:
// binds, logs, starts. The caller logs the failure.
quillet::Result<void> start_auth_server(AppHandle& app);

// Why the application's server does not run (its start failure), or nothing
// while it serves or before it was started: the page tells the user that
// sign-in through the browser cannot complete.
std::optional<std::string> auth_server_failure();

}  // namespace varnel
