/*
 * Sets up logging before the first log line, then installs the crash hook and the HTTP client, and
 * registers a reporter that passes each crash's message and location to send_crash_report.
 */
#include "src/startup/app_main.hpp"

#include <cstdlib>

#include "src/base/crash_hook.hpp"
#include "src/base/log.hpp"
#include "src/online/http_client.hpp"
#include "src/online/telemetry.hpp"

namespace varnel {

void app_main(const std::function<void()>& build_and_run_app) {
    setup_logging();
    logger(LogTarget::kApp).info("Varnel application starting...");
    install_crash_hook();
    http::init();
    set_crash_reporter([](const std::string& message, const std::string& location) {
        send_crash_report(message, location);
    });
    build_and_run_app();
    std::exit(0);
}

}  // namespace varnel
