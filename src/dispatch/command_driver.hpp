#pragma once
// The headless command driver: the dispatcher's second client, after the
// window shell. It reads one page message per line and prints one reply line
// per message, so tests and benchmarks drive command scripts without a window.
//
// Reply lines start with kReplyPrefix, which no body prints:
//   @reply callback 1 "linux"        the success function was called with the value
//   @reply error 2 "command x not found"   the failure function with the error text
//   @reply none "page message ..."   the message could not be answered at all
// Messages run one after another: the driver waits for each reply (a task's
// too) before it reads the next line, as the page awaits each solver command.
// Fed without waiting (`varnel-cmd --no-wait`), it dispatches each message as
// soon as it reads it, as the page sends its calls, and waits for every reply
// only at the end of input. Blank lines are skipped.

#include <istream>
#include <ostream>

#include "src/dispatch/dispatcher.hpp"

namespace varnel {

inline constexpr const char* kReplyPrefix = "@reply ";

enum class Feeding { kAwaitEachReply, kWithoutWaiting };

// Runs every message of `in`; answers the number of messages run.
size_t run_command_script(const Dispatcher& dispatcher, std::istream& in, std::ostream& out,
                          Feeding feeding = Feeding::kAwaitEachReply);

}  // namespace varnel
