// The application builder: the managed states, the dispatcher, the window, the
// local sign-in server and the deep links.

#include "src/shell/app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/base/crash_hook.hpp"
#include "src/base/log.hpp"
#include "src/online/deep_link.hpp"
#include "src/online/sign_in_server.hpp"
#include "src/shell/shell.hpp"

namespace varnel {

namespace {

// Ends the process at once, once the log is out: a start that ends here has
// built no window whose teardown would matter.
[[noreturn]] void end_process(int status) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });
    std::fflush(nullptr);
    std::_Exit(status);
}

// Without a display there is no window to run: the user is told, plainly and
// whatever the log shows, and so is the launcher by the status.
[[noreturn]] void end_without_display(bool started_with_link) {
    std::fprintf(stderr, "Varnel could not open its window: %s. %s\n", kNoDisplayError.data(),
                 started_with_link
                     ? "The link it was started with was not handled: start Varnel on the desktop, "
                       "then open the link again."
                     : "Start Varnel on the desktop.");
    end_process(EXIT_FAILURE);
}

}  // namespace

void build_and_run_app(const std::vector<std::string>& args) {
    ShellOptions options;
    options.automation =
        !args.empty() && std::find(args.begin() + 1, args.end(), kAutomationSwitch) != args.end();
    // Deep links first: a start that only hands a link over to the running
    // instance ends here, before building a window costs it seconds; with a
    // failure when the hand-over could not be written, so that the link is not
    // lost unseen.
    auto* deep_links = new DeepLinks();
    if (const DeepLinks::Start start = deep_links->start(args); start != DeepLinks::Start::kRun) {
        end_process(start == DeepLinks::Start::kHandedOver ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    // The nine managed states and the task run time of the commands.
    // They live as long as the process: task threads may still hold them when
    // the window closes, so nothing here is ever torn down.
    auto* states = new AppState();
    auto* tasks = new TaskRuntime();
    // The window with the page and its dispatcher.
    auto shell = Shell::create(*states, *tasks, options);
    if (!shell && shell.error() == kNoDisplayError)
        end_without_display(deep_links->started_with_link());
    if (!shell) panic("Failed to build the application: " + shell.error());
    // The local sign-in server; without it, sign-in still completes
    // through a deep link.
    if (auto started = start_auth_server(**shell); !started) {
        logger(LogTarget::kApp).error("{}", started.error());
    }
    // The link of a first start, and the links later starts hand over.
    deep_links->serve(**shell);
    // The event loop, until the window is closed.
    (*shell)->run();
}

}  // namespace varnel
