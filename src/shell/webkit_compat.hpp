#pragma once
// The few WebKitGTK calls whose form differs between releases and API versions,
// in one place. The shell is written against the 4.0 API (GTK 3): there a
// message handler is registered without a script world and a page message
// arrives as a WebKitJavascriptResult (the 6.0 API differs in both). The
// replies need webkit_web_view_call_async_javascript_function, new in 2.40,
// which hands its arguments to the page as values.

#include <webkit2/webkit2.h>

#include <string>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "Varnel needs WebKitGTK 2.40 or newer (webkit_web_view_call_async_javascript_function)"
#endif

namespace varnel::webkit {

// Registers a handler that page script reaches as
// window.webkit.messageHandlers.<name>.postMessage(text).
inline bool register_message_handler(WebKitUserContentManager* manager, const char* name) {
    return webkit_user_content_manager_register_script_message_handler(manager, name);
}

// The text the page posted; empty when it posted something else.
inline std::string message_text(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return {};
    gchar* text = jsc_value_to_string(value);
    std::string out(text);
    g_free(text);
    return out;
}

// Calls `body` as the body of an async function in the page; `arguments` (a
// floating a{sv} GVariant) become its local variables, so no value is ever
// pasted into script text.
inline void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments) {
    webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

}  // namespace varnel::webkit
