#pragma once
// Dispatcher: turns one page message into one command call and its reply.
//
// A message is a JSON object {"cmd": name, "callback": id, "error": id, ...}
// whose other keys are the command's arguments (extra keys are ignored).
// `dispatch_command` finds the row (else "command {name} not found"), then:
//  - a command that runs now reads its parameters, runs its body and sends the
//    reply before returning, on the calling thread;
//  - a task moves the whole message to the task run time and returns at once;
//    the task reads the parameters itself, so even its argument errors arrive
//    later, from the task's thread.
// Every message with readable `callback` and `error` ids gets exactly one reply.
// A message without them cannot be answered: the call fails instead, and the
// caller logs it. The dispatcher keeps no state of its own beyond its table.
//
// Both clients use it alike: the window shell (replies posted to its main
// loop) and the headless driver varnel-cmd (replies printed).

#include <memory>
#include <string_view>

#include "src/dispatch/command.hpp"
#include "src/dispatch/reply_sink.hpp"
#include "src/dispatch/task_runtime.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

class Dispatcher {
  public:
    Dispatcher(AppState& states, TaskRuntime& tasks, CommandTable table = command_table());

    // `sink` must accept replies from any thread; it is kept alive until the
    // reply has been sent.
    Result<void> dispatch_command(std::string_view message, std::shared_ptr<ReplySink> sink) const;

    const CommandTable& table() const { return table_; }

  private:
    AppState& states_;
    TaskRuntime& tasks_;
    CommandTable table_;
};

}  // namespace varnel
