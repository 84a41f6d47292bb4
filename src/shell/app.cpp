// The application builder: the managed states, the dispatcher, the window, the
// local sign-in server and the deep links.

#include "src/shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/base/crash_hook.hpp"
#include "src/base/log.hpp"
#include "src/online/deep_link.hpp"
#include "src/online/sign_in_server.hpp"
#include "src/shell/shell.hpp"

namespace varnel {

void build_and_run_app(int argc, char** argv) {
    // A sign-in link's token leaves the command line, which other users can read,
    // before anything else happens.
    const std::vector<std::string> args = take_command_line_args(argc, argv);
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kAutomationSwitch) == 0) options.automation = true;
    }
    // The nine managed states and the task run time of the commands.
    // They live as long as the process: task threads may still hold them when
    // the window closes, so nothing here is ever torn down.
    auto* states = new AppState();
    auto* tasks = new TaskRuntime();
    // The window with the page and its dispatcher.
    auto shell = Shell::create(*states, *tasks, options);
    if (!shell) panic("Failed to build the application: " + shell.error());
    // The local sign-in server; without it, sign-in still completes
    // through a deep link.
    if (auto started = start_auth_server(**shell); !started) {
        logger(LogTarget::kApp).error("{}", started.error());
    }
    // Deep links: a link meant for the running instance is handed over,
    // and this process ends at once, without running the window; with a failure
    // when the hand-over could not be written, so that the link is not lost unseen.
    auto* deep_links = new DeepLinks(**shell);
    const DeepLinks::Start start = deep_links->setup(args);
    if (start != DeepLinks::Start::kRun) {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });
        std::fflush(nullptr);
        std::_Exit(start == DeepLinks::Start::kHandedOver ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    // The event loop, until the window is closed.
    (*shell)->run();
}

}  // namespace varnel
