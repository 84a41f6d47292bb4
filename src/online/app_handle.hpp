#pragma once
// AppHandle: what the sign-in server and the deep links ask of the window shell.
//
// Every call may come from any thread (the server's, the drop-file poller's);
// the shell carries the work over to its main loop. The application has one
// window, labelled "main". Tests put a recording fake in the shell's place.

#include <functional>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"

namespace varnel {

inline constexpr std::string_view kMainWindow = "main";

class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // Sends `event` with its JSON payload to one window; fails when it cannot.
    virtual quillet::Result<void> emit_to(std::string_view window, const std::string& event,
                                          const std::string& payload_json) = 0;
    // The labels of the windows that exist.
    virtual std::vector<std::string> windows() = 0;
    // Gives the window the focus and shows it; a request that fails is dropped.
    virtual void raise(std::string_view window) = 0;
    // Runs `hook` when the window is asked to close and again when it is destroyed.
    virtual void on_close(std::string_view window, std::function<void()> hook) = 0;
};

// Sends `event` to every window, window after window, stopping at the first
// that fails.
quillet::Result<void> emit_to_all(AppHandle& app, const std::string& event,
                                  const std::string& payload_json);

// "auth-callback" with the token as a JSON string, to every window.
quillet::Result<void> emit_auth_callback(AppHandle& app, const std::string& token);

}  // namespace varnel
