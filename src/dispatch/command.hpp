#pragma once
// Command: one row of a dispatcher's table, a name bound to a typed body. The
// page's commands fill one table, which whoever builds a dispatcher hands it;
// the window shell's own page APIs ("shell:" names) fill another, of the same
// rows (`shell_api`).
//
// A body is a plain C++ function. Its parameters, in order, are the managed
// states (`Managed<T>&`) and the arguments (page types, `AppendIndices`, `Json`
// for any value, `std::optional` of one of these for a key that may be absent
// or null, or one of the argument records) it takes; the row gives one key per
// parameter: the state's key, the argument's key, or the record's type name.
// Invoking a row
// reads the parameters in that order from the message, the first failure
// answering its error text, then runs the body and writes its result as JSON:
//   void, Result<void>                   null (or the error)
//   Result<T>, T                         T as JSON (or the error)
//   std::optional<std::string>           null or the text; both resolve
//   Deferred<T>                          as Result<T>, at once or later
//                                        (deferred_reply.hpp)
// A float, or a vector of floats, goes out in its shortest float32 form; records
// write themselves (with `page_float` for their float fields).
// Error texts name the row as its caller: "command {name}" or "shell API {name}".
// A row without a body still reads its parameters, then answers
// "{caller} is not implemented yet".
//
// Cost: one lookup per key, and the reading of each value.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "src/base/crash_hook.hpp"
#include "src/dispatch/command_args.hpp"
#include "src/dispatch/deferred_reply.hpp"
#include "src/dispatch/reply_json.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

enum class RunMode {
    kNow,   // on the thread that delivers the message (the window's main thread)
    kTask,  // on the task run time; the dispatcher returns at once
    // A task that runs after every earlier command on its first state has
    // ended or left its turn (serial_queue.hpp): commands that read or change
    // one state keep the order they were sent in.
    kSerial,
};

// Where a row's answer goes, exactly once: before the invoker returns, or later
// from any thread when the body answers later.
using Respond = std::function<void(Result<OrderedJson>)>;
// Reads the parameters from the message, runs the body and answers.
using Invoker = std::function<void(AppState& states, const Json& message, Respond respond)>;

struct Command {
    std::string name;
    std::string caller;  // how error texts name the row: "command {name}", "shell API {name}"
    RunMode run;
    std::vector<std::string> params;  // one key per body parameter, as the row gives them
    std::vector<std::string> states;  // the state keys, in reading order
    std::vector<std::string> args;    // the argument keys, records spread out, in reading order
    std::type_index signature;        // the body's function type
    bool bound;
    Invoker invoke;
};

// The row of the command `name`; Sig is the body's function type, `body`
// empty while the body is not built.
template <class Sig>
Command command(std::string_view name, RunMode run, std::vector<std::string> params,
                std::function<Sig> body = nullptr);

// The row of the shell's page API `name` (sent as "shell:{name}"): it runs now,
// on the thread that owns the window.
template <class Sig>
Command shell_api(std::string_view name, std::vector<std::string> params, std::function<Sig> body);

class CommandTable {
  public:
    explicit CommandTable(std::vector<Command> rows);

    // The row named exactly `name`, or null.
    const Command* find(std::string_view name) const;
    const std::vector<Command>& rows() const { return rows_; }

    // Replaces the body of `name`; Sig must be the row's declared signature.
    template <class Sig>
    void bind(std::string_view name, std::function<Sig> body);

  private:
    Command* find_mutable(std::string_view name);

    std::vector<Command> rows_;
};

// ---------------------------------------------------------------------------

namespace detail {

template <class T>
struct StateParam : std::false_type {};
template <class T>
struct StateParam<Managed<T>&> : std::true_type {
    using State = T;
};

// What a parameter is held as between reading and the call.
template <class P>
using Held =
    std::conditional_t<StateParam<P>::value, std::remove_reference_t<P>*, std::remove_cvref_t<P>>;

template <class P>
Result<Held<P>> read_param(AppState& states, const ArgReader& reader, const std::string& key) {
    if constexpr (StateParam<P>::value) {
        return &states.get<typename StateParam<P>::State>();
    } else if constexpr (ArgRecord<std::remove_cvref_t<P>>) {
        return reader.read_record<std::remove_cvref_t<P>>();
    } else {
        return reader.read<std::remove_cvref_t<P>>(key);
    }
}

template <class P>
decltype(auto) pass(Held<P>& held) {
    if constexpr (StateParam<P>::value) {
        return *held;
    } else {
        return std::move(held);
    }
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {
    using Value = T;
};

template <class T>
struct IsDeferred : std::false_type {};
template <class T>
struct IsDeferred<Deferred<T>> : std::true_type {
    using Value = T;
};

template <class T>
OrderedJson to_page_json(const T& value) {
    if constexpr (std::is_same_v<T, float>) {
        return page_float(value);
    } else if constexpr (std::is_same_v<T, std::vector<float>>) {
        return page_floats(value);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? OrderedJson(*value) : OrderedJson(nullptr);
    } else {
        return OrderedJson(value);
    }
}

// Runs the body on the held parameters and answers its result as JSON.
template <class R, class... P, size_t... I>
void call_body(const std::function<R(P...)>& body, std::tuple<Held<P>...>& held,
               std::index_sequence<I...>, const std::string& caller, Respond respond) {
    if constexpr (std::is_void_v<R>) {
        body(pass<P>(std::get<I>(held))...);
        respond(OrderedJson(nullptr));
    } else {
        R result = body(pass<P>(std::get<I>(held))...);
        if constexpr (std::is_same_v<R, Result<void>>) {
            respond(result ? Result<OrderedJson>(OrderedJson(nullptr)) : fail(result.error()));
        } else if constexpr (IsResult<R>::value) {
            respond(result ? Result<OrderedJson>(to_page_json(*result)) : fail(result.error()));
        } else if constexpr (IsDeferred<R>::value) {
            using Value = typename IsDeferred<R>::Value;
            std::move(result).answer(Promise<Value>(
                [respond = std::move(respond)](Result<Value> answer) {
                    respond(answer ? Result<OrderedJson>(to_page_json(*answer))
                                   : fail(answer.error()));
                },
                caller + " ended without an answer"));
        } else {
            respond(to_page_json(result));
        }
    }
}

template <class R, class... P, size_t... I>
Invoker make_invoker(std::string caller, std::vector<std::string> params,
                     std::function<R(P...)> body, std::index_sequence<I...> order) {
    return [caller = std::move(caller), params = std::move(params), body = std::move(body), order](
               AppState& states, const Json& message, Respond respond) {
        ArgReader reader(message, caller);
        std::tuple<Held<P>...> held;
        std::string error;
        // Left to right, stopping at the first parameter that cannot be read.
        bool ok = ([&] {
            auto value = read_param<P>(states, reader, params[I]);
            if (!value) {
                error = value.error();
                return false;
            }
            std::get<I>(held) = std::move(*value);
            return true;
        }() && ...);
        if (!ok) return respond(fail(error));
        if (!body) return respond(fail(caller + " is not implemented yet"));
        call_body(body, held, order, caller, std::move(respond));
    };
}

// Checks a row against its signature: a state parameter must carry its state's
// key, a record parameter its type's name. A mismatch is a fault of the table.
template <class P>
void check_param(Command& row, const std::string& key) {
    if constexpr (StateParam<P>::value) {
        if (key != state_rank<typename StateParam<P>::State>().key) {
            panic(row.caller + ": parameter " + key + " is another state");
        }
        row.states.push_back(key);
    } else if constexpr (ArgRecord<std::remove_cvref_t<P>>) {
        for (std::string& field : record_keys<std::remove_cvref_t<P>>()) row.args.push_back(field);
    } else {
        row.args.push_back(key);
    }
}

template <class R, class... P>
Command make_command(std::string_view name, std::string caller, RunMode run,
                     std::vector<std::string> params, std::function<R(P...)> body) {
    if (params.size() != sizeof...(P)) panic(caller + ": one key per parameter expected");
    Command row{std::string(name), std::move(caller), run, params, {}, {},
                typeid(R(P...)),   bool(body),        {}};
    size_t i = 0;
    (check_param<P>(row, params[i++]), ...);
    row.invoke = make_invoker(row.caller, params, std::move(body), std::index_sequence_for<P...>{});
    return row;
}

}  // namespace detail

template <class Sig>
Command command(std::string_view name, RunMode run, std::vector<std::string> params,
                std::function<Sig> body) {
    return detail::make_command(name, "command " + std::string(name), run, std::move(params),
                                std::move(body));
}

template <class Sig>
Command shell_api(std::string_view name, std::vector<std::string> params, std::function<Sig> body) {
    return detail::make_command(name, "shell API " + std::string(name), RunMode::kNow,
                                std::move(params), std::move(body));
}

template <class Sig>
void CommandTable::bind(std::string_view name, std::function<Sig> body) {
    Command* row = find_mutable(name);
    if (row == nullptr) panic("bind: no command " + std::string(name));
    if (row->signature != typeid(Sig)) panic("bind: another signature for " + row->name);
    Command fresh =
        detail::make_command(row->name, row->caller, row->run, row->params, std::move(body));
    row->bound = fresh.bound;
    row->invoke = std::move(fresh.invoke);
}

}  // namespace varnel
