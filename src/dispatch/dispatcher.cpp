#include "src/dispatch/dispatcher.hpp"

#include "src/base/log.hpp"

namespace varnel {

namespace {

Reply make_reply(const std::string& cmd, uint32_t callback, uint32_t error,
                 const Result<OrderedJson>& result) {
    if (result) return Reply{cmd, callback, error, true, result->dump()};
    return Reply{cmd, callback, error, false, OrderedJson(result.error()).dump()};
}

}  // namespace

Dispatcher::Dispatcher(AppState& states, TaskRuntime& tasks, CommandTable table)
    : states_(states), tasks_(tasks), table_(std::move(table)) {}

Result<void> Dispatcher::dispatch_command(std::string_view text,
                                          std::shared_ptr<ReplySink> sink) const {
    Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return fail("page message is not a JSON object");
    auto id = [&](const char* key) -> Result<uint32_t> {
        auto it = message.find(key);
        if (it == message.end()) return fail(std::string("page message without `") + key + "`");
        return read_json<uint32_t>(*it);
    };
    auto callback = id("callback");
    if (!callback) return fail(callback.error());
    auto error = id("error");
    if (!error) return fail(error.error());

    auto cmd = message.find("cmd");
    Result<std::string> read_name = cmd == message.end()
                                        ? Result<std::string>(fail("missing field `cmd`"))
                                        : read_json<std::string>(*cmd);
    if (!read_name) {
        sink->send(make_reply("", *callback, *error, fail(read_name.error())));
        return {};
    }
    std::string name = std::move(*read_name);

    const Command* row = table_.find(name);
    if (row == nullptr) {
        sink->send(make_reply(name, *callback, *error, fail("command " + name + " not found")));
        return {};
    }
    logger(LogTarget::kCommands).debug("[commands] {}", name);
    if (row->run == RunMode::kNow) {
        sink->send(make_reply(name, *callback, *error, row->invoke(states_, message)));
        return {};
    }
    tasks_.spawn([invoke = row->invoke, &states = states_, message = std::move(message),
                  sink = std::move(sink), name = std::move(name), callback = *callback,
                  error = *error] {
        // The body has released every state lock by the time it returns.
        Result<OrderedJson> result = invoke(states, message);
        sink->send(make_reply(name, callback, error, result));
    });
    return {};
}

}  // namespace varnel
