// The application builder: the managed states, the dispatcher, the window.

#include "src/shell/app.hpp"

#include <cstring>

#include "src/base/crash_hook.hpp"
#include "src/shell/shell.hpp"

namespace varnel {

void build_and_run_app(int argc, char** argv) {
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kAutomationSwitch) == 0) options.automation = true;
    }
    // Step 1. The nine managed states and the task run time of the commands.
    // They live as long as the process: task threads may still hold them when
    // the window closes, so nothing here is ever torn down.
    auto* states = new AppState();
    auto* tasks = new TaskRuntime();
    // Step 2. The window with the page and its dispatcher.
    auto shell = Shell::create(*states, *tasks, options);
    if (!shell) panic("Failed to build the application: " + shell.error());
    // Step 3. The event loop, until the window is closed.
    (*shell)->run();
}

}  // namespace varnel
