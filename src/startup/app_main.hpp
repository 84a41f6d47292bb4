#pragma once
// The process's entry into the application: logging, the start line, the panic
// hook, then the given builder (the window shell's, or the headless driver's).

#include <functional>

namespace varnel {

// Sets up logging from the environment, logs "Varnel application starting..."
// under `varnel`, installs the panic hook and calls `build_and_run_app`; when
// that returns, the process ends with status 0.
[[noreturn]] void app_main(const std::function<void()>& build_and_run_app);

}  // namespace varnel
