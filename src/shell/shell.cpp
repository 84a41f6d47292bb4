/*
 * Builds and runs the GTK window that holds a WebKit view of the application's embedded page, and
 * carries messages between that page and the dispatcher. Shell::create allocates a Shell that is
 * never freed and calls build(), which sets up the web context, the custom page scheme, the
 * message handler, the navigation policy and the window; run() then enters the GTK loop. Page
 * messages come in through on_message, pass the origin check in handle_message and go to the
 * dispatcher. PageReplies posts the dispatcher's replies back to the main loop, where answer()
 * settles the page's callback. emit, raise and the close hooks let commands reach the window, with
 * post queueing work onto the default main context.
 */
#include "src/shell/shell.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <utility>

#include "src/base/app_info.hpp"
#include "src/base/crash_hook.hpp"
#include "src/base/endpoints.hpp"
#include "src/base/log.hpp"
#include "src/base/url_opener.hpp"
#include "src/base/user_dirs.hpp"
#include "src/base/window_size.hpp"
#include "src/commands/command_table.hpp"
#include "src/page/page_assets.hpp"
#include "src/shell/embedded_page.hpp"
#include "src/shell/webkit_compat.hpp"
#include "src/shell/window_icons.hpp"

namespace varnel {

namespace {

// Runs a GLib callback's body; an exception escaping it is a bug, and must not
// unwind through C frames.
template <class F>
auto guarded(const char* where, F&& body) noexcept -> decltype(body()) {
    // Any exception becomes a panic whose text starts with `where`, e.g. "page message: ...".
    try {
        return body();
    } catch (const std::exception& e) {
        panic(std::string(where) + ": " + e.what());
    } catch (...) {
        panic(std::string(where) + ": unknown exception");
    }
}

// Replies of the dispatcher, from whichever thread, reach the page on the main loop.
class PageReplies final : public ReplySink {
  public:
    explicit PageReplies(std::function<void(std::uint32_t, std::string)> answer)
        : answer_(std::move(answer)) {}
    void send(Reply reply) override {
        // On success the page's callback id is used, on failure its error id; the page waits on a
        // separate function for each. answer_ is copied into the task, so the queued work does not
        // depend on this sink.
        Shell::post([answer = answer_, id = reply.ok ? reply.callback : reply.error,
                     json = std::move(reply.json)]() mutable { answer(id, std::move(json)); });
    }

  private:
    std::function<void(std::uint32_t, std::string)> answer_;
};

// A GVariant string must be UTF-8; a reply holding anything else is repaired.
GVariant* utf8_variant(const std::string& text) {
    // g_variant_new_string copies its argument, so both the original text and the repaired copy
    // can be released afterwards.
    if (g_utf8_validate(text.data(), text.size(), nullptr))
        return g_variant_new_string(text.c_str());
    // g_utf8_make_valid replaces invalid byte sequences, so a malformed reply still reaches the
    // page, changed, rather than being lost.
    gchar* valid = g_utf8_make_valid(text.data(), text.size());
    GVariant* variant = g_variant_new_string(valid);
    g_free(valid);
    return variant;
}

// The desktop's default browser (or other handler) for `url`; no command shell
// is involved.
quillet::Result<void> open_in_default_browser(const std::string& url) {
    GError* error = nullptr;
    // On failure GLib sets `error`; its message is copied before the error is freed.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string text = error->message;
        g_error_free(error);
        return quillet::fail(text);
    }
    return {};
}

// The work area of the window's monitor; before the window is shown, of the
// monitor it will open on. Zero when the display has no monitor.
WindowSize work_area(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* shown = gtk_widget_get_window(window);
    // A window already realized uses the monitor it is on. Before that, the primary monitor is
    // used, and if there is none the first monitor.
    GdkMonitor* monitor = shown != nullptr ? gdk_display_get_monitor_at_window(display, shown)
                                           : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    // An empty result leaves the zero size to window_sizes_for.
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // The work area excludes panels and docks, so the sizes fit the space a window can actually
    // use.
    return {area.width, area.height};
}

void set_minimum_size(GtkWindow* window, WindowSize size) {
    GdkGeometry minimum{};
    minimum.min_width = size.width;
    minimum.min_height = size.height;
    // GDK_HINT_MIN_SIZE makes GTK read only the minimum fields of `minimum`.
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
}

// Once shown, the window manager's frame is known: the sizes are fitted again
// with it, so that the title bar does not push the window's bottom off a
// small screen.
gboolean fit_with_frame(GtkWidget* widget, GdkEvent*, gpointer) {
    // Disconnecting first makes the refit run on the first map only, so a later unminimize does
    // not shrink a window the user has resized.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&fit_with_frame),
                                         nullptr);
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &outer);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    // Frame extents minus the client size give the decoration size: outer 1000x740 around a
    // 1000x700 client gives a frame of {0, 40}.
    const WindowSizes sizes =
        window_sizes_for(work_area(widget), {outer.width - width, outer.height - height});
    set_minimum_size(GTK_WINDOW(widget), sizes.minimum);
    // The window only shrinks here, one side at a time. For example, width 1200 against an initial
    // width of 1100 becomes 1100, while the height stays as it is.
    if (width > sizes.initial.width || height > sizes.initial.height) {
        gtk_window_resize(GTK_WINDOW(widget), std::min(width, sizes.initial.width),
                          std::min(height, sizes.initial.height));
    }
    // FALSE lets other map-event handlers run too.
    return FALSE;
}

void set_window_icon(GtkWindow* window) {
    GList* icons = nullptr;
    for (std::span<const unsigned char> png : window_icon_pngs()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        // A PNG that fails to decode is skipped, and the window gets the icons that did load.
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            // The extra reference keeps the pixbuf alive after the loader is released two lines
            // below.
            icons = g_list_append(icons, g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
        }
        g_object_unref(loader);
    }
    gtk_window_set_icon_list(window, icons);
    // gtk_window_set_icon_list takes references of its own, so the list and its references are
    // dropped here.
    g_list_free_full(icons, g_object_unref);
}

// Without a session bus, the accessibility bridge, the web view and its
// first load would each start one (dbus-launch) and wait for it before the
// window exists, a wait that a crowded machine stretches; the window needs no
// bus of its own. A bus that GIO would find (named by the environment, or at
// its place in the runtime folder) is kept for the desktop's services. Called
// before GTK and the web processes read the environment.
void disable_bus_autolaunch() {
    // An address already in the environment is left alone.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    gchar* bus = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    const bool found = g_file_test(bus, G_FILE_TEST_EXISTS);
    g_free(bus);
    // The "disabled:" address is set only when none exists, so an explicit setting still wins.
    // build() calls this before gtk_init_check.
    if (!found) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", /*overwrite=*/0);
}

}  // namespace

// page_apis() runs during construction, but its lambdas read window_ only when they are called,
// after build() has created the window. The reply lambda captures `this`, which is valid for the
// life of the process because a Shell is never freed.
Shell::Shell(AppState& states, TaskRuntime& tasks, ShellOptions options)
    : options_(options),
      dispatcher_(states, tasks, command_table(), page_apis()),
      replies_(std::make_shared<PageReplies>(
          [this](std::uint32_t id, std::string json) { answer(id, json); })) {}

quillet::Result<Shell*> Shell::create(AppState& states, TaskRuntime& tasks, ShellOptions options) {
    // Lives as long as the process; callbacks registered before a failure keep
    // pointing at it, so even a shell that failed to build is never freed.
    auto* shell = new Shell(states, tasks, options);
    if (auto built = shell->build(); !built) return quillet::fail(built.error());
    return shell;
}

quillet::Result<void> Shell::build() {
    disable_bus_autolaunch();
    // app.cpp compares this error text with kNoDisplayError to tell a missing display from other
    // failures, so the text must remain exactly that constant.
    if (!gtk_init_check(nullptr, nullptr)) return quillet::fail(std::string(kNoDisplayError));

    // Page storage (localStorage) persists under the application's folders;
    // without them it lasts as long as the window.
    const auto app_data = app_data_dir();
    const auto cache = user_cache_dir();
    WebKitWebsiteDataManager* data = nullptr;
    // Persistent storage needs both folders. Data goes to "<app data>/webview" and cache to
    // "<cache>/<kAppIdentifier>/webview".
    if (app_data && cache) {
        const std::string data_dir = (*app_data / "webview").string();
        const std::string cache_dir = (*cache / kAppIdentifier / "webview").string();
        data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                               "base-cache-directory", cache_dir.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager, so the local one is released here.
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(context, kPageScheme, &Shell::on_page_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages on kPageScheme are registered as secure and CORS-enabled, both of which the page
    // served from the embedded assets relies on.
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
    // WebDriver control exists only when the command line carried kAutomationSwitch.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&Shell::on_automation_started),
                         this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The handler name "varnel" must match the detail in the "script-message-received::varnel"
    // signal below; otherwise no page message would arrive.
    if (!webkit::register_message_handler(content, "varnel")) {
        return quillet::fail("the page's message handler could not be registered");
    }
    g_signal_connect(content, "script-message-received::varnel", G_CALLBACK(&Shell::on_message),
                     this);

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", options_.automation, nullptr));
    // The view holds its own references to the content manager and the context, so the local ones
    // are released.
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Developer tools are off, and script cannot open windows on its own.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Varnel");
    // The frame is not known before the window is mapped, so the sizes assume none here.
    // fit_with_frame corrects them once the window is shown.
    const WindowSizes sizes = window_sizes_for(work_area(window_), {});
    gtk_window_set_default_size(GTK_WINDOW(window_), sizes.initial.width, sizes.initial.height);
    set_minimum_size(GTK_WINDOW(window_), sizes.minimum);
    g_signal_connect(window_, "map-event", G_CALLBACK(&fit_with_frame), nullptr);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    set_window_icon(GTK_WINDOW(window_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    // The page asking to close (or a WebDriver session ending) closes the window;
    // the window gone ends the event loop.
    g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
    // Returning FALSE lets GTK go on to destroy the window, whose handler runs the close hooks
    // again. A close through the window frame therefore reaches run_close_hooks twice, while the
    // page's close signal reaches it once.
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         guarded("close request",
                                 [&] { static_cast<Shell*>(self)->run_close_hooks(); });
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* shell = static_cast<Shell*>(self);
                         // The window is marked closed and view_ cleared before the hooks run, so
                         // posted emits, answers and raises that arrive later do nothing.
                         shell->window_open_ = false;
                         shell->view_ = nullptr;
                         guarded("window destroyed", [&] { shell->run_close_hooks(); });
                         // Ends the gtk_main call in run().
                         gtk_main_quit();
                     }),
                     this);

    // Loads index.html from the embedded page, which is served through on_page_request.
    webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + "index.html").c_str());
    gtk_widget_show_all(window_);
    window_open_ = true;
    install_url_opener(&open_in_default_browser);
    return {};
}

void Shell::run() {
    // Blocks until the window's destroy handler calls gtk_main_quit.
    gtk_main();
}

void Shell::post(std::function<void()> work) {
    // The heap copy outlives this call. The destroy notify deletes it after the single run that
    // G_SOURCE_REMOVE allows. On the thread that owns the default context, GLib may run the work
    // at once instead of queueing it.
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            guarded("main-loop task", [&] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void Shell::emit(std::string event, std::string payload_json) {
    // view_ is checked when the task runs, because the window may have been destroyed after the
    // emit was queued.
    post([this, event = std::move(event), payload = std::move(payload_json)] {
        if (view_ == nullptr) return;
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert_value(&arguments, "event", utf8_variant(event));
        g_variant_dict_insert_value(&arguments, "payload", utf8_variant(payload));
        // The event and payload reach the script as named arguments. The payload must be JSON text
        // (page_api.cpp sends "null" when none is given), and nothing happens if the page has not
        // set window.__varnelEvent.
        webkit::call_page_function(
            view_,
            "const sink = window.__varnelEvent;"
            "if (typeof sink === 'function') sink(event, JSON.parse(payload));",
            g_variant_dict_end(&arguments));
    });
}

quillet::Result<void> Shell::emit_to(std::string_view window, const std::string& event,
                                     const std::string& payload_json) {
    // Only the main window's label is accepted, and only while that window is open.
    if (window != kMainWindow || !window_open_) {
        return quillet::fail("no window labelled " + std::string(window));
    }
    emit(event, payload_json);
    return {};
}

std::vector<std::string> Shell::windows() {
    // After the window is destroyed, the list is empty.
    if (!window_open_) return {};
    return {std::string(kMainWindow)};
}

void Shell::raise(std::string_view window) {
    // Any other label is ignored without an error.
    if (window != kMainWindow) return;
    post([this] {
        if (window_open_) gtk_window_present(GTK_WINDOW(window_));
    });
}

void Shell::on_close(std::string_view window, std::function<void()> hook) {
    // Hooks for any other label are dropped.
    if (window == kMainWindow) close_hooks_.push_back(std::move(hook));
}

void Shell::run_close_hooks() {
    // Hooks run in the order they were registered.
    for (const auto& hook : close_hooks_) hook();
}

void Shell::answer(std::uint32_t function_id, const std::string& json) {
    if (view_ == nullptr) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "id", g_variant_new_uint32(function_id));
    g_variant_dict_insert_value(&arguments, "json", utf8_variant(json));
    // The page settles a call through window['_' + id]: id 7 calls window._7 with the parsed JSON.
    // An id with no such function is ignored.
    webkit::call_page_function(view_,
                               "const settle = window['_' + id];"
                               "if (typeof settle === 'function') settle(JSON.parse(json));",
                               g_variant_dict_end(&arguments));
}

bool Shell::shows_own_page() const {
    const char* uri = webkit_web_view_get_uri(view_);
    // The view's current URI must start with kPageOrigin.
    return uri != nullptr && std::string_view(uri).starts_with(kPageOrigin);
}

void Shell::handle_message(const std::string& text) {
    // Messages from any other page get no reply; they are only logged.
    if (!shows_own_page()) {
        logger(LogTarget::kApp)
            .warn("Ignored a page message from a page that is not the application's");
        return;
    }
    // The dispatcher answers through replies_; only a message it cannot answer at all is logged
    // here.
    if (auto sent = dispatcher_.dispatch_command(text, replies_); !sent) {
        logger(LogTarget::kApp).warn("Unanswerable page message: {}", sent.error());
    }
}

void Shell::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    guarded("page message",
            [&] { static_cast<Shell*>(self)->handle_message(webkit::message_text(result)); });
}

void Shell::on_page_request(WebKitURISchemeRequest* request, gpointer) {
    guarded("page request", [&] {
        const char* path = webkit_uri_scheme_request_get_path(request);
        // A request with no path is served as the empty path. The telemetry URL and standard error
        // are passed to serve_page_request.
        PageResponse page = serve_page_request(embedded_page(), path != nullptr ? path : "",
                                               endpoints::kTelemetryUrl, std::cerr);
        const gsize size = page.body.size();
        // The body is copied because `page` goes out of scope at the end of the lambda; the GBytes
        // takes ownership of the copy.
        GBytes* bytes = g_bytes_new_take(g_memdup2(page.body.data(), size), size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
        webkit_uri_scheme_response_set_status(response, page.status, nullptr);
        webkit_uri_scheme_response_set_content_type(response, page.mime_type.c_str());
        // A Content-Security-Policy header is added only when the page response carries one.
        if (!page.csp.empty()) {
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(headers, "Content-Security-Policy", page.csp.c_str());
            webkit_uri_scheme_response_set_http_headers(response, headers);
        }
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    });
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    return guarded("navigation policy", [&]() -> gboolean {
        // Requests for new windows are always refused; TRUE tells WebKit the decision has been
        // made.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Other decision types, such as responses, fall through to WebKit's default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only navigation within kPageOrigin goes ahead. Any other URL is refused and logged;
        // external links go through the page's open_url API instead.
        if (uri != nullptr && std::string_view(uri).starts_with(kPageOrigin)) return FALSE;
        logger(LogTarget::kApp).warn("Refused to leave the application's page");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self) {
    // The session drives the one window there is.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_view), self);
}

WebKitWebView* Shell::on_automation_view(WebKitAutomationSession*, gpointer self) {
    // This is null once the window has been destroyed.
    return static_cast<Shell*>(self)->view_;
}

}  // namespace varnel
