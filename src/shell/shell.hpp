#pragma once
// Shell: the application's one window, the web view showing the embedded page,
// and the bridge between the page and the native side.
//
// The page posts one JSON text per call to the message handler "varnel"; the
// shell hands each to its dispatcher, which routes commands to the command
// table and names in the "shell:" namespace to the shell's own page APIs
// (page_api.cpp, a second table of the same dispatcher). The reply calls the
// page's one-shot function named by the message's `callback` or `error` id.
// Only messages from the application's own page are handled, the web view
// never leaves that page, and it opens no other window.
//
// It is also the AppHandle of the sign-in server and the deep links: events to
// the page, the window brought to the front, and hooks run when the window is
// asked to close and when it is destroyed.
//
// Threads: the shell lives on the main thread. `post`, `emit` and the AppHandle
// calls may come from any thread (task replies, the sign-in server, the
// drop-file poller); the work is handed to the main loop. No C++ exception leaves a GLib callback: one that escapes is a
// broken invariant and ends in the panic hook.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/online/app_handle.hpp"

namespace varnel {

struct ShellOptions {
    // Lets a WebDriver session (started by the end-to-end tests) drive the
    // window; never on otherwise.
    bool automation = false;
};

// The custom protocol that serves the page, and the page's address.
inline constexpr const char* kPageScheme = "varnel-app";
inline constexpr std::string_view kPageOrigin = "varnel-app://localhost/";

// Why a shell could not be built when there is no display to show it on.
inline constexpr std::string_view kNoDisplayError = "no display could be opened";

class Shell final : public AppHandle {
  public:
    // Builds the window and loads the page, whose messages reach the commands
    // over `states` and `tasks`; fails when no window can be made.
    static quillet::Result<Shell*> create(AppState& states, TaskRuntime& tasks,
                                          ShellOptions options);

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the window event loop until the window is gone.
    void run();

    // Sends `event` with its JSON payload to the page. Any thread.
    void emit(std::string event, std::string payload_json);

    // Runs `work` on the main loop. Any thread.
    static void post(std::function<void()> work);

    // AppHandle, over the one window "main". Close hooks are registered on the
    // main thread, before the event loop runs.
    quillet::Result<void> emit_to(std::string_view window, const std::string& event,
                                  const std::string& payload_json) override;
    std::vector<std::string> windows() override;
    void raise(std::string_view window) override;
    void on_close(std::string_view window, std::function<void()> hook) override;

  private:
    Shell(AppState& states, TaskRuntime& tasks, ShellOptions options);
    quillet::Result<void> build();

    void run_close_hooks();
    void handle_message(const std::string& text);
    void answer(std::uint32_t function_id, const std::string& json);
    bool shows_own_page() const;

    // The shell's own page APIs (page_api.cpp).
    CommandTable page_apis();

    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self);
    static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);

    ShellOptions options_;
    Dispatcher dispatcher_;
    std::shared_ptr<ReplySink> replies_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;  // null once the window is destroyed
    std::atomic<bool> window_open_{false};
    std::vector<std::function<void()>> close_hooks_;
};

}  // namespace varnel
