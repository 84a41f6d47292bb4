#pragma once
// The local sign-in server: the web site sends the browser here with the bearer
// token once the user has signed in.
//
// Plain HTTP on 127.0.0.1, one request at a time on a thread of its own, one
// request per connection. Routes, on the raw request target:
//   GET /auth...?...token=T   T (up to the next "&" or "token=", as sent) becomes
//                             the pending token, "auth-callback" goes to every
//                             window, and the browser gets a page that closes itself
//   GET /auth... without token=   400 "Missing token"
//   GET /poll                 200 with the pending token (kept), or 204
//   anything else             404 "Not found"
// Only requests whose Host is 127.0.0.1:PORT or localhost:PORT are served; any
// other Host gets 404 and changes nothing, so a web page cannot reach "/poll"
// through a name that it rebinds to loopback. "/poll" answers carry the product
// web site's origin in Access-Control-Allow-Origin, every other answer "*".
// The log (`varnel::auth_server`) shows each request's method and target cut
// before its first "?" or "token=", never a token.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "quillet/src/result.hpp"
#include "src/online/app_handle.hpp"

namespace httplib {
class Server;
}

namespace varnel {

// The page that the browser shows after "/auth": it closes itself, or says so.
inline constexpr std::string_view kSignedInPage =
    "<!DOCTYPE html><html><body><script>window.close();setTimeout(()=>{window.closed||"
    "(document.body.textContent=\"Signed in! You can close this tab.\")},200)</script>"
    "</body></html>";

class SignInServer {
  public:
    // Binds 127.0.0.1:`port` (0: any free port); fails with "Failed to start auth
    // server: " and the system's reason.
    static quillet::Result<std::unique_ptr<SignInServer>> bind(std::uint16_t port, AppHandle& app);
    ~SignInServer();  // stops serving and waits for the thread

    std::uint16_t port() const { return port_; }
    // Serves on a thread of its own until destruction.
    void start();

  private:
    SignInServer(AppHandle& app);

    AppHandle& app_;
    std::unique_ptr<httplib::Server> server_;
    std::uint16_t port_ = 0;
    std::atomic<bool> finished_{false};  // the serve loop has ended
    std::thread thread_;
};

// The application's server on the callback port, for the rest of the process:
// binds, logs, starts. The caller logs the failure.
quillet::Result<void> start_auth_server(AppHandle& app);

}  // namespace varnel
