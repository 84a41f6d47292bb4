// The shell's own page APIs: what the page needs from the desktop beyond the
// commands. Each answers a JSON value or an error text; a name not listed
// here is rejected.

#include <string>

#include "src/base/app_info.hpp"
#include "src/online/endpoints.hpp"
#include "src/page/page_files.hpp"
#include "src/shell/shell.hpp"

namespace varnel {

namespace {

using nlohmann::json;
using quillet::fail;
using quillet::Result;

// A native open or save dialog over the window; the chosen path, or null when
// the user cancelled. The page cannot reach the path through its file scopes:
// the dialog only names a file.
Result<json> run_file_dialog(GtkWindow* parent, GtkFileChooserAction action, const json& args,
                             std::string_view api) {
    auto title = page_text_arg(args, api, "title");
    if (!title) return fail(title.error());
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title->c_str(), parent, action, nullptr, nullptr);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        auto name = page_text_arg(args, api, "defaultName");
        if (!name) {
            g_object_unref(dialog);
            return fail(name.error());
        }
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name->c_str());
    }
    json chosen = nullptr;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

}  // namespace

Result<json> Shell::call_page_api(std::string_view api, const json& args) {
    if (api == "app_name") return json(kAppName);
    if (api == "app_version") return json(kAppVersion);
    if (is_file_api(api)) return call_file_api(file_scopes_, api, args);

    if (api == "open_url") {
        auto url = page_text_arg(args, api, "url");
        if (!url) return fail(url.error());
        if (!is_allowed_link(*url, endpoints::kLinkHosts)) {
            return fail("opening this link is not allowed: " + *url);
        }
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
            std::string text = error->message;
            g_error_free(error);
            return fail(text);
        }
        return json(nullptr);
    }
    if (api == "emit") {
        auto event = page_text_arg(args, api, "event");
        if (!event) return fail(event.error());
        const auto payload = args.find("payload");
        emit(*event, payload == args.end() ? "null" : payload->dump());
        return json(nullptr);
    }
    if (api == "dialog_open") {
        auto directory = page_bool_arg(args, api, "directory", false);
        if (!directory) return fail(directory.error());
        return run_file_dialog(
            GTK_WINDOW(window_),
            *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, args,
            api);
    }
    if (api == "dialog_save") {
        return run_file_dialog(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, args, api);
    }
    if (api == "window_inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        return json{{"width", width}, {"height", height}};
    }
    if (api == "window_is_maximized")
        return json(gtk_window_is_maximized(GTK_WINDOW(window_)) != 0);
    if (api == "window_is_focused") return json(gtk_window_is_active(GTK_WINDOW(window_)) != 0);
    // The application shows no desktop notifications.
    if (api == "notification_is_permission_granted") return json(false);
    if (api == "notification_request_permission") return json("denied");
    return fail("shell API " + std::string(api) + " is not available");
}

}  // namespace varnel
