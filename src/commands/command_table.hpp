#pragma once
// The application's command table: every command the page can call, bound to
// its body where one exists. Whoever builds a dispatcher (the window shell, the
// headless driver, tests) hands it this table.

#include "src/dispatch/command.hpp"

namespace varnel {

CommandTable command_table();

}  // namespace varnel
