// The shell's own page APIs: what the page needs from the desktop beyond the
// commands, as the rows of the dispatcher's second table. The page sends them
// as "shell:{name}"; a name not listed here is answered "shell API {name} is
// not available".

#include <filesystem>
#include <optional>
#include <string>

#include "src/base/app_info.hpp"
#include "src/base/endpoints.hpp"
#include "src/base/url_opener.hpp"
#include "src/base/user_dirs.hpp"
#include "src/page/page_files.hpp"
#include "src/shell/shell.hpp"

namespace varnel {

namespace {

using quillet::fail;
using quillet::Result;
using Text = std::string;

std::filesystem::path resource_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

// The page reaches only its own folders: not the sign-in token beside them.
// Without a data folder it has none of its own.
std::vector<FileScope> page_file_scopes() {
    std::vector<FileScope> scopes;
    if (const auto data = app_data_dir()) {
        scopes = {{"appData", *data, "Ranges", true}, {"appData", *data, "Configs", true}};
    }
    scopes.push_back({"resource", resource_dir(), "preflop_ranges_viewer", false});
    return scopes;
}

Result<void> open_url(const Text& url) {
    if (!is_allowed_link(url, endpoints::kLinkHosts)) {
        return fail("opening this link is not allowed: " + url);
    }
    return open_in_browser(url);
}

// A native open or save dialog over the window; the chosen path, or null when
// the user cancelled. The page cannot reach the path through its file scopes:
// the dialog only names a file.
std::optional<Text> run_file_dialog(GtkWindow* parent, GtkFileChooserAction action,
                                    const Text& title, const Text& default_name = "") {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name.c_str());
    }
    std::optional<Text> chosen;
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

CommandTable Shell::page_apis() {
    std::vector<Command> rows = {
        shell_api<Text()>("app_name", {}, [] { return Text(kAppName); }),
        shell_api<Text()>("app_version", {}, [] { return Text(kAppVersion); }),
        shell_api<Result<void>(Text)>("open_url", {"url"}, open_url),
        shell_api<void(Text, std::optional<Json>)>("emit", {"event", "payload"},
                                                   [this](Text event, std::optional<Json> payload) {
                                                       emit(std::move(event),
                                                            json_text(payload.value_or(nullptr)));
                                                   }),
        shell_api<std::optional<Text>(std::optional<bool>, Text)>(
            "dialog_open", {"directory", "title"},
            [this](std::optional<bool> directory, Text title) {
                return run_file_dialog(GTK_WINDOW(window_),
                                       directory.value_or(false)
                                           ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                           : GTK_FILE_CHOOSER_ACTION_OPEN,
                                       title);
            }),
        shell_api<std::optional<Text>(Text, Text)>(
            "dialog_save", {"title", "defaultName"},
            [this](Text title, Text default_name) {
                return run_file_dialog(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, title,
                                       default_name);
            }),
        shell_api<OrderedJson()>("window_inner_size", {},
                                 [this] {
                                     int width = 0, height = 0;
                                     gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
                                     return OrderedJson{{"height", height}, {"width", width}};
                                 }),
        shell_api<bool()>("window_is_maximized", {},
                          [this] { return gtk_window_is_maximized(GTK_WINDOW(window_)) != 0; }),
        shell_api<bool()>("window_is_focused", {},
                          [this] { return gtk_window_is_active(GTK_WINDOW(window_)) != 0; }),
        // The application shows no desktop notifications.
        shell_api<bool()>("notification_is_permission_granted", {}, [] { return false; }),
        shell_api<Text()>("notification_request_permission", {}, [] { return Text("denied"); }),
    };
    for (Command& row : page_file_apis(page_file_scopes())) rows.push_back(std::move(row));
    return CommandTable(std::move(rows));
}

}  // namespace varnel
