#pragma once
// ReplySink: where the dispatcher sends the answer to one page message.
//
// Every message that names its `callback` and `error` ids gets exactly one
// reply: the JSON text of the body's value for the success function, or the
// JSON string of an error text for the failure function. A command that runs
// as a task replies from a thread of the task run time, so an implementation
// must accept replies from any thread (the window shell posts them to its main
// loop; the driver prints them).

#include <cstdint>
#include <string>

namespace varnel {

struct Reply {
    std::string cmd;    // the command name as sent
    uint32_t callback;  // the page's one-shot success function
    uint32_t error;     // the page's one-shot failure function
    bool ok;            // true: call `callback`; false: call `error`
    std::string json;   // the argument: the value, or the error text as a JSON string
};

class ReplySink {
  public:
    virtual ~ReplySink() = default;
    virtual void send(Reply reply) = 0;
};

}  // namespace varnel
