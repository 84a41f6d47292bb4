/*
 * Routes one page message to its command row and sends one reply through the sink. Unreadable
 * fields, unknown names and refusals are answered at once; otherwise the body runs now, as a
 * spawned task, or on the serial queue of its first state. The constructor makes one queue per
 * distinct first state of the serial rows.
 */
#include "src/dispatch/dispatcher.hpp"

#include "src/base/crash_hook.hpp"
#include "src/base/log.hpp"
#include "src/dispatch/page_message.hpp"

namespace varnel {

namespace {

Reply make_reply(const std::string& cmd, uint32_t callback, uint32_t error,
                 const Result<OrderedJson>& result) {
    // A success carries the body's value as JSON text; a failure carries the error text as a JSON
    // string.
    if (result) return Reply{cmd, callback, error, true, json_text(*result)};
    return Reply{cmd, callback, error, false, json_text(OrderedJson(result.error()))};
}

}  // namespace

Dispatcher::Dispatcher(AppState& states, TaskRuntime& tasks, CommandTable commands,
                       CommandTable shell_apis)
    : states_(states),
      tasks_(tasks),
      commands_(std::move(commands)),
      shell_apis_(std::move(shell_apis)) {
    for (const Command& row : commands_.rows()) {
        if (row.run != RunMode::kSerial) continue;
        // Serial rows are queued by their first state, so a serial row without states is fatal at
        // construction.
        if (row.states.empty()) panic(row.caller + ": a serial command needs a state");
        // Rows sharing a first state share one queue, so their commands run one at a time, in
        // order.
        if (!queues_.contains(row.states.front())) {
            queues_.emplace(row.states.front(), SerialQueue::make(tasks_));
        }
    }
}

Result<const Command*> Dispatcher::route(const std::string& name) const {
    // Example: "shell:open" is looked up as "open" in the shell API table only and never falls
    // through to the commands.
    if (name.starts_with(kShellApiPrefix)) {
        const std::string api = name.substr(kShellApiPrefix.size());
        if (const Command* row = shell_apis_.find(api)) return row;
        return fail("shell API " + api + " is not available");
    }
    const Command* row = commands_.find(name);
    if (row == nullptr) return fail("command " + name + " not found");
    logger(LogTarget::kCommands).debug("[commands] {}", name);
    return row;
}

Result<void> Dispatcher::dispatch_command(std::string_view text,
                                          std::shared_ptr<ReplySink> sink) const {
    Result<PageMessage> read = read_page_message(text);
    // Without readable reply ids the message cannot be answered, so the call fails and no reply is
    // sent.
    if (!read) return fail(read.error());
    const uint32_t callback = read->callback;
    const uint32_t error = read->error;
    if (!read->refusal.empty()) {
        // A refused message still has its ids, so it gets an error reply with an empty command
        // name.
        sink->send(make_reply("", callback, error, fail(read->refusal)));
        return {};
    }
    Json& message = read->body;

    auto cmd = message.find("cmd");
    Result<std::string> read_name = cmd == message.end()
                                        ? Result<std::string>(fail("missing field `cmd`"))
                                        : read_json<std::string>(*cmd);
    if (!read_name) {
        sink->send(make_reply("", callback, error, fail(read_name.error())));
        return {};
    }
    std::string name = std::move(*read_name);

    Result<const Command*> row = route(name);
    if (!row) {
        sink->send(make_reply(name, callback, error, fail(row.error())));
        return {};
    }
    // Owed until sent: the task run time waits for it, so the states the reply
    // reads outlive it.
    Respond respond = [sink = std::move(sink), name, callback, error,
                       owed = tasks_.owe()](Result<OrderedJson> result) {
        sink->send(make_reply(name, callback, error, result));
    };
    if ((*row)->run == RunMode::kNow) {
        (*row)->invoke(states_, message, std::move(respond));
        return {};
    }
    // A body that answers later has released every state lock by the time it
    // returns, and so ends its turn in a serial queue.
    auto job = [invoke = (*row)->invoke, &states = states_, message = std::move(message),
                respond = std::move(respond)]() mutable {
        invoke(states, message, std::move(respond));
    };
    if ((*row)->run == RunMode::kSerial) {
        // The lookup cannot miss, because the constructor made a queue for every serial row's
        // first state.
        queues_.at((*row)->states.front())->post(std::move(job));
    } else {
        tasks_.spawn(std::move(job));
    }
    return {};
}

}  // namespace varnel
