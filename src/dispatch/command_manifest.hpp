#pragma once
// The command table as data, for checks outside the application: the page's
// command wrappers (frontend/src/invokes.js) are tested against it, and
// `varnel-cmd --manifest` prints it. One entry per row, in table order:
//   {"name": "range_update", "run": "now", "task" or "serial",
//    "states": ["rangeState"], "args": ["player", "row", "col", "weight"]}
// with the state keys and the argument keys (records spread) in reading order.

#include <ostream>

#include "src/dispatch/command.hpp"

namespace varnel {

OrderedJson command_manifest(const CommandTable& table);

// The manifest as a JSON array with one entry per line.
void print_command_manifest(const CommandTable& table, std::ostream& out);

}  // namespace varnel
