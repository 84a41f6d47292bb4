#pragma once
// Dispatcher: turns one page message into one call and its reply. It is the
// one router of everything the page sends: the commands, and the window
// shell's own page APIs, whose names the page sends behind "shell:".
//
// A message is a JSON object {"cmd": name, "callback": id, "error": id, ...}
// whose other keys are the call's arguments (extra keys are ignored); it is
// parsed once, under the limits of page_message.hpp. `dispatch_command` finds
// the row (else "command {name} not found", or "shell API {name} is not
// available"), then:
//  - a row that runs now reads its parameters, runs its body and sends the
//    reply before returning, on the calling thread;
//  - a task moves the whole message to the task run time and returns at once;
//    the task reads the parameters itself, so even its argument errors arrive
//    later, from the task's thread;
//  - a serial task does the same through the queue of its first state, so the
//    commands on one state run, and answer, in the order they were sent;
//  - a body that answers later (deferred_reply.hpp) returns at once, ending its
//    turn, and its reply goes out from whichever thread settles it. The task
//    run time counts such a reply as unfinished work until it is sent.
// Every message with readable `callback` and `error` ids gets exactly one reply.
// A message without them cannot be answered: the call fails instead, and the
// caller logs it. The dispatcher keeps no state of its own beyond its tables.
//
// Both clients use it alike: the window shell (replies posted to its main
// loop, its page APIs as the second table) and the headless driver varnel-cmd
// (replies printed, no page APIs).

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "src/dispatch/command.hpp"
#include "src/dispatch/reply_sink.hpp"
#include "src/dispatch/serial_queue.hpp"
#include "src/dispatch/task_runtime.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

// The prefix that sends a name to the shell's page APIs.
inline constexpr std::string_view kShellApiPrefix = "shell:";

class Dispatcher {
  public:
    Dispatcher(AppState& states, TaskRuntime& tasks, CommandTable commands,
               CommandTable shell_apis = CommandTable({}));

    // `sink` must accept replies from any thread; it is kept alive until the
    // reply has been sent.
    Result<void> dispatch_command(std::string_view message, std::shared_ptr<ReplySink> sink) const;

  private:
    Result<const Command*> route(const std::string& name) const;

    AppState& states_;
    TaskRuntime& tasks_;
    CommandTable commands_;
    CommandTable shell_apis_;
    std::map<std::string, std::shared_ptr<SerialQueue>> queues_;  // by state key
};

}  // namespace varnel
