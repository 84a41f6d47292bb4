#include "src/online/app_handle.hpp"

#include <nlohmann/json.hpp>

namespace varnel {

quillet::Result<void> emit_to_all(AppHandle& app, const std::string& event,
                                  const std::string& payload_json) {
    for (const std::string& window : app.windows()) {
        if (auto sent = app.emit_to(window, event, payload_json); !sent) return sent;
    }
    return {};
}

quillet::Result<void> emit_auth_callback(AppHandle& app, const std::string& token) {
    // A token that is not UTF-8 still reaches the page, with U+FFFD in its place.
    const std::string payload =
        nlohmann::json(token).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return emit_to_all(app, "auth-callback", payload);
}

}  // namespace varnel
