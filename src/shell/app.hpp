#pragma once
// build_and_run_app: turns the process into the desktop application.

#include <string>
#include <vector>

namespace varnel {

// The command-line switch that lets a WebDriver session drive the window. Only
// the end-to-end tests pass it.
inline constexpr const char* kAutomationSwitch = "--automation";

// Hands a link over to the running instance and ends the process, or registers
// the managed states, installs the dispatcher, builds the window with the page
// and runs the event loop until the window is closed. Without a display the
// process ends with a failure and a line on standard error; a window that
// cannot be built otherwise stops the process through the panic hook. `args`
// are the command line's, the program path first.
void build_and_run_app(const std::vector<std::string>& args);

}  // namespace varnel
