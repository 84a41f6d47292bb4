#pragma once
// build_and_run_app: turns the process into the desktop application.

namespace varnel {

// The command-line switch that lets a WebDriver session drive the window. Only
// the end-to-end tests pass it.
inline constexpr const char* kAutomationSwitch = "--automation";

// Registers the managed states, installs the dispatcher, builds the window with
// the page and runs the event loop until the window is closed. A window that
// cannot be built stops the process through the panic hook.
void build_and_run_app(int argc, char** argv);

}  // namespace varnel
