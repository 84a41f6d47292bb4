/*
 * Tests Dispatcher::dispatch_command against the application's own command table, with row bodies
 * swapped for stubs that count their calls and echo their arguments. Each case checks four things:
 * the reply's ok flag, its JSON text, which id (callback or error) it carries, and whether a body
 * ran. Other tests check which thread sends a reply: task rows reply from the TaskRuntime and now
 * rows from the caller. They also check that a message whose ids cannot be read fails
 * dispatch_command itself, while a parser failure with readable ids still gets an error reply. The
 * last two tests use promises and real sleeps to show that a now command blocks on state that a
 * running task has locked.
 */
#include "src/dispatch/dispatcher.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <limits>

#include <gtest/gtest.h>

#include "src/commands/command_table.hpp"
#include "src/commands/tree_args.hpp"
#include "src/dispatch/page_message.hpp"
#include "src/tests/dispatch/collecting_sink.hpp"

namespace varnel {
namespace {

using Ranges = Managed<RangeManager>&;
using Game = Managed<PostFlopGame>&;
using Pool = Managed<SolverPool>&;

// A table whose bodies only count their calls and echo what they were given.
struct StubbedApp {
    // Holds the managed state (range manager, game, solver pool) that rows receive as Managed
    // references.
    AppState states;
    TaskRuntime tasks;
    // Atomic because task bodies run on runtime threads while the test thread reads the count.
    std::atomic<int> body_calls{0};
    std::string emitted;
    // Declared after states, tasks and the counters, so all of them are built before the
    // dispatcher and before the bound lambdas can touch them.
    Dispatcher dispatcher;

    // The second table serves names with the "shell:" prefix. The cases show that a plain command
    // name is not found there.
    StubbedApp() : dispatcher(states, tasks, stubbed_table(), stubbed_shell_apis()) {}

    // The shell's emit as the window has it: the payload is written out whole.
    CommandTable stubbed_shell_apis() {
        // The payload is optional, so a message without it still reaches the body.
        return CommandTable({shell_api<void(std::string, std::optional<Json>)>(
            "emit", {"event", "payload"}, [this](std::string, std::optional<Json> payload) {
                ++body_calls;
                // An absent payload is written as JSON null.
                emitted = json_text(payload.value_or(nullptr));
            })});
    }

    // Starts from the real table, so names, argument keys and key order stay the application's;
    // only bodies are replaced.
    CommandTable stubbed_table() {
        CommandTable table = command_table();
        // A row without a body, whatever the application binds by now.
        table.bind<std::vector<std::string>()>("get_cli_args", nullptr);
        table.bind<Result<void>(Ranges, uint64_t, uint8_t, uint8_t, float)>(
            "range_update", [this](Ranges ranges, uint64_t, uint8_t, uint8_t, float) {
                // Takes the range manager's lock as a real body would, and holds it for the body's
                // length.
                auto held = ranges.lock();
                ++body_calls;
                return Result<void>();
            });
        table.bind<Result<std::optional<std::string>>(Ranges, uint64_t, std::string)>(
            "range_from_string",
            [this](Ranges, uint64_t player,
                   std::string text) -> Result<std::optional<std::string>> {
                ++body_calls;
                // Any player above 5 fails, so player 9 gives the rejection "Invalid player: 9".
                if (player > 5) return fail("Invalid player: " + std::to_string(player));
                // An empty text gives nullopt, which reaches the page as null.
                if (text.empty()) return std::optional<std::string>();
                return std::optional<std::string>("Invalid range: " + text);
            });
        table.bind<Result<std::vector<float>>(Ranges, uint64_t)>(
            "range_get_weights", [this](Ranges, uint64_t) {
                ++body_calls;
                return Result<std::vector<float>>(std::vector<float>{0.1f, 1.0f, 0.3f});
            });
        table.bind<Result<void>(Game, Pool, uint32_t)>("game_solve_step",
                                                       [this](Game, Pool, uint32_t) {
                                                           ++body_calls;
                                                           return Result<void>();
                                                       });
        table.bind<Result<std::optional<std::string>>(Ranges, Game, GameInitArgs)>(
            "game_init", [this](Ranges, Game, GameInitArgs) {
                ++body_calls;
                return Result<std::optional<std::string>>(std::nullopt);
            });
        table.bind<Result<std::vector<std::string>>(Game, AppendIndices)>(
            "game_actions_after", [this](Game, AppendIndices append) {
                ++body_calls;
                std::vector<std::string> echoed;
                // Echoes each index as decimal text, so the test can see that -1 in the message
                // arrives as the all-ones uint64 value.
                for (uint64_t index : append.indices) echoed.push_back(std::to_string(index));
                return Result<std::vector<std::string>>(echoed);
            });
        // Text from outside (a system's error text, say) may not be UTF-8.
        table.bind<Result<std::string>(Ranges, uint64_t)>(
            "range_to_string", [this](Ranges, uint64_t player) -> Result<std::string> {
                ++body_calls;
                // The trailing byte cannot stand in UTF-8, so the reply's text must be repaired
                // before it is sent.
                if (player == 0) return std::string("AK\xff");
                return fail("No such file: \xfe");
            });
        table.bind<Result<void>(std::string)>("log_event",
                                              [this](std::string event) -> Result<void> {
                                                  ++body_calls;
                                                  // Only "app_open" succeeds; the case sends exactly
                                                  // that, plus a key the row does not read.
                                                  if (event != "app_open")
                                                      return fail("unexpected event " + event);
                                                  return {};
                                              });
        return table;
    }

    // Dispatches and waits for the one reply.
    CollectingSink::Received call(const std::string& message) {
        // A fresh sink per call, so at(0) is this message's reply and not an earlier one.
        auto sink = std::make_shared<CollectingSink>();
        // ok() here only means the reply ids were read; body and argument failures come back as
        // error replies.
        EXPECT_TRUE(dispatcher.dispatch_command(message, sink).ok()) << message;
        // Waits with no time limit, so a message that is never answered hangs the test.
        return sink->wait_for(1).at(0);
    }
};

// Holds every key the game_init row reads: 6 here, 14 bet-size keys and 10 in the update, 30 in
// all.
Json game_init_message() {
    Json m = {{"cmd", "game_init"},  {"callback", 1},     {"error", 2},
              {"board", {0, 5, 51}}, {"startingPot", 10}, {"effectiveStack", 100},
              {"rakeRate", 0.05},    {"rakeCap", 3},      {"donkOption", false}};
    for (const char* key :
         {"oopFlopBet", "oopFlopRaise", "oopTurnBet", "oopTurnRaise", "oopTurnDonk", "oopRiverBet",
          "oopRiverRaise", "oopRiverDonk", "ipFlopBet", "ipFlopRaise", "ipTurnBet", "ipTurnRaise",
          "ipRiverBet", "ipRiverRaise"}) {
        // Every bet and raise key gets the same size text; its value is not checked here.
        m[key] = "50%";
    }
    m.update({{"addAllinThreshold", 1.5},
              {"forceAllinThreshold", 0.15},
              {"mergingThreshold", 0.1},
              {"addedLines", ""},
              {"removedLines", ""},
              {"usingIcm", false},
              {"payoutsIcm", Json::array()},
              {"stacksIcm", Json::array()},
              {"oopStackIcm", 0},
              {"ipStackIcm", 0}});
    return m;
}

// A shell:emit message whose payload nests `levels` arrays.
std::string emit_nested(size_t levels) {
    // The payload's `levels` arrays sit inside the message's own object, so the depth is levels +
    // 1: 127 gives 128 (accepted), and 128 gives 129 (refused).
    return R"({"cmd":"shell:emit","callback":1,"error":2,"event":"e","payload":)" +
           std::string(levels, '[') + std::string(levels, ']') + "}";
}

// A range_from_string message of exactly `bytes` bytes, most of them its text.
constexpr std::string_view kSizedHead =
    R"({"cmd":"range_from_string","callback":1,"error":2,"player":0,"str":")";
constexpr std::string_view kSizedTail = "\"}";

// Sized so that head, text and tail together are exactly `bytes` long.
std::string sized_text(size_t bytes) {
    return std::string(bytes - kSizedHead.size() - kSizedTail.size(), 'x');
}

// The reply echoes the whole text, so the size-limit case can predict its reply from sized_text.
std::string message_of_size(size_t bytes) {
    return std::string(kSizedHead) + sized_text(bytes) + std::string(kSizedTail);
}

// One dispatch and its expected reply.
struct Case {
    std::string message;
    bool ok;
    // Compared as exact text, so number formatting and escaping count.
    std::string json;  // the reply's argument
    // False when the dispatcher fails before any stubbed body, for example on an unknown name or a
    // bad argument.
    bool body_runs;
    const char* why;
};

TEST(Dispatcher, RepliesAndErrorTextsFollowTheTable) {
    Json no_rake_cap = game_init_message();
    // With rakeCap gone and usingIcm of the wrong type, the reply must name rakeCap. This shows
    // that reading stops at the first failing key in table order.
    no_rake_cap.erase("rakeCap");
    no_rake_cap["usingIcm"] = "yes";  // a later bad key must not be the one reported
    Json full_init = game_init_message();
    // A key the row never reads; the reply is still null.
    full_init["extra"] = {1, 2};

    const Case cases[] = {
        {R"({"cmd":"nope","callback":1,"error":2})", false, R"("command nope not found")", false,
         "unknown name"},
        {R"({"cmd":"OS_NAME","callback":1,"error":2})", false, R"("command OS_NAME not found")",
         false, "names match case-sensitively"},
        {R"({"cmd":"os_name","callback":1,"error":2,"player":"x"})", true, R"("linux")", false,
         "os_name reads no argument"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":1,"col":2})", false,
         R"("command range_update missing required key weight")", false,
         "weight is missing after player, row and col were read"},
        {R"({"cmd":"range_update","callback":1,"error":2,"row":1})", false,
         R"("command range_update missing required key player")", false,
         "the first failing key in table order decides"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":300,"col":1,"weight":1})",
         false, R"("invalid value: integer `300`, expected u8")", false, "uint8 out of range"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":null,"col":1,"weight":1})",
         false, R"("invalid type: null, expected u8")", false, "null for a required value"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":1.5,"col":1,"weight":1})",
         false, R"("invalid type: floating point `1.5`, expected u8")", false,
         "a fraction is not truncated"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":-1,"row":1,"col":1,"weight":1})",
         false, R"("invalid value: integer `-1`, expected u64")", false, "negative uint64"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":1,"col":1,"weight":"1"})",
         false, R"("invalid type: string \"1\", expected f32")", false, "text for a number"},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0,"row":255,"col":0,"weight":1})",
         true, "null", true, "bounds of uint8 are accepted; float32 takes integers"},
        {R"({"cmd":"range_from_string","callback":1,"error":2,"player":0,"str":"AK"})", true,
         R"("Invalid range: AK")", true, "a null-or-text body resolves with its text"},
        {R"({"cmd":"range_from_string","callback":1,"error":2,"player":0,"str":""})", true, "null",
         true, "and with null on success"},
        {R"({"cmd":"range_from_string","callback":1,"error":2,"player":9,"str":""})", false,
         R"("Invalid player: 9")", true, "a body's error rejects"},
        {R"({"cmd":"range_get_weights","callback":1,"error":2,"player":0})", true, "[0.1,1.0,0.3]",
         true, "float32 values in their shortest form"},
        {R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":-1})", false,
         R"("invalid value: integer `-1`, expected u32")", false, "uint32 rejects -1 (task)"},
        {R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":4294967296})", false,
         R"("invalid value: integer `4294967296`, expected u32")", false, "above uint32"},
        {no_rake_cap.dump(), false, R"("command game_init missing required key rakeCap")", false,
         "game_init without rakeCap leaves the game alone (task)"},
        {full_init.dump(), true, "null", true, "all 30 keys read; extra keys ignored"},
        {R"({"cmd":"game_actions_after","callback":1,"error":2,"append":[3,-1]})", true,
         R"(["3","18446744073709551615"])", true, "-1 is the all-ones index in append"},
        {R"({"cmd":"game_actions_after","callback":1,"error":2,"append":[-2]})", false,
         R"("invalid value: integer `-2`, expected u64")", false, "only -1 is mapped"},
        {R"({"cmd":"game_actions_after","callback":1,"error":2,"append":3})", false,
         R"("invalid type: integer `3`, expected a sequence")", false, "a list must be a list"},
        {R"({"cmd":"log_event","callback":1,"error":2,"eventType":"app_open","userEmail":"a@b"})",
         true, "null", true, "an extra key is ignored (task)"},
        {R"({"cmd":"get_cli_args","callback":1,"error":2})", false,
         R"("command get_cli_args is not implemented yet")", false, "an unbound body"},
        {R"({"callback":1,"error":2})", false, R"("missing field `cmd`")", false, "no name"},
        {emit_nested(1), true, "null", true, "a shell API is a row like any command"},
        {R"({"cmd":"shell:emit","callback":1,"error":2})", false,
         R"("shell API emit missing required key event")", false,
         "the same argument reader, naming the API"},
        {R"({"cmd":"shell:nope","callback":1,"error":2})", false,
         R"("shell API nope is not available")", false, "an unknown shell API"},
        {R"({"cmd":"shell:os_name","callback":1,"error":2})", false,
         R"("shell API os_name is not available")", false, "a command is no shell API"},
        {R"({"cmd":"range_to_string","callback":1,"error":2,"player":0})", true,
         "\"AK\xEF\xBF\xBD\"", true, "a value that is not UTF-8 is repaired, not fatal"},
        {R"({"cmd":"range_to_string","callback":1,"error":2,"player":1})", false,
         "\"No such file: \xEF\xBF\xBD\"", true, "and so is an error text"},
        {emit_nested(127), true, "null", true, "128 levels with the message's own object"},
        {emit_nested(128), false, R"("page message nested deeper than 128 levels")", false,
         "one level more"},
        {emit_nested(100000), false, R"("page message nested deeper than 128 levels")", false,
         "the payload that overflowed the window's stack"},
        {message_of_size(kMaxPageMessageBytes), true,
         json_text(OrderedJson("Invalid range: " + sized_text(kMaxPageMessageBytes))), true,
         "16 MiB exactly"},
        {message_of_size(kMaxPageMessageBytes + 1), false,
         R"("page message of 16777217 bytes is over the limit of 16 MiB")", false,
         "one byte more is refused unread"},
    };
    // A fresh StubbedApp per case, so body_calls counts only this message's body.
    for (const Case& c : cases) {
        StubbedApp app;
        CollectingSink::Received got = app.call(c.message);
        EXPECT_EQ(got.reply.ok, c.ok) << c.why;
        EXPECT_EQ(got.reply.json, c.json) << c.why;
        // Success replies must carry callback 1 and error replies error 2, the ids every case
        // sends.
        EXPECT_EQ(got.reply.ok ? got.reply.callback : got.reply.error, c.ok ? 1u : 2u) << c.why;
        EXPECT_EQ(app.body_calls.load(), c.body_runs ? 1 : 0) << c.why;
    }
}

// A task row replies from a runtime thread even when its argument fails, as with -1. A now row
// answers on the caller's thread even when a key is missing.
TEST(Dispatcher, TaskRepliesComeFromTheRunTimeAndNowRepliesFromTheCaller) {
    struct {
        const char* message;
        bool from_caller;
    } cases[] = {
        {R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":-1})", false},
        {R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":7})", false},
        {R"({"cmd":"range_update","callback":1,"error":2,"player":0})", true},
    };
    for (const auto& c : cases) {
        StubbedApp app;
        // The thread is recorded by CollectingSink::send, so equality means send ran inside
        // dispatch_command on this thread.
        EXPECT_EQ(app.call(c.message).thread == std::this_thread::get_id(), c.from_caller)
            << c.message;
    }
}

// Every message here lacks a callback or error id that can be read as a non-negative integer.
// dispatch_command fails and sends nothing, even for oversize messages that would otherwise get a
// size error.
TEST(Dispatcher, MessagesWithoutReplyIdsFailToTheCaller) {
    StubbedApp app;
    auto sink = std::make_shared<CollectingSink>();
    const std::string messages[] = {
        "not json",
        "[1,2]",
        R"({"cmd":"os_name","error":2})",
        R"({"cmd":"os_name","callback":-1,"error":2})",
        R"({"cmd":"os_name","callback":1,"error":"2"})",
        R"({"cmd":"os_name","error":2,"x":)" + std::string(kMaxPageMessageBytes, '1') + "}",
        R"({"cmd":"os_name","callback":"1","error":2,"x":")" +
            std::string(kMaxPageMessageBytes, 'x') + "\"}",
    };
    for (const std::string& message : messages) {
        // Only the first 60 characters are printed, because two messages exceed the size limit.
        EXPECT_FALSE(app.dispatcher.dispatch_command(message, sink).ok()) << message.substr(0, 60);
    }
    // Nothing was answered: a valid message's reply is the first to arrive.
    ASSERT_TRUE(
        app.dispatcher.dispatch_command(R"({"cmd":"os_name","callback":5,"error":6})", sink).ok());
    // Reply 5 being first shows that none of the messages above reached the sink.
    EXPECT_EQ(sink->wait_for(1).at(0).reply.callback, 5u);
    // wait_for returns everything received so far, so a size of 1 shows that nothing else arrived.
    EXPECT_EQ(sink->wait_for(1).size(), 1u);
}

// A page's string may hold a lone surrogate, which JSON.stringify writes as
// "\ud800" and the parser refuses: such a message still gets its error reply,
// wherever the string stands, and the reply says what is wrong.
TEST(Dispatcher, MessagesTheParserRefusesAreAnsweredWhenTheirIdsCanBeRead) {
    // One app serves all cases, each with its own sink; no stubbed body is touched by these
    // messages.
    StubbedApp app;
    const std::string lone = R"("\ud800")";
    struct Case {
        std::string message;
        std::string why;
    } cases[] = {
        {R"({"cmd":"os_name","callback":1,"error":2,"x":)" + lone + "}", "after the ids"},
        {R"({"cmd":"os_name","x":)" + lone + R"(,"callback":1,"error":2})", "before the ids"},
        {R"({"cmd":)" + lone + R"(,"callback":1,"error":2})", "as the command's name"},
        {R"({"cmd":"os_name","x":{)" + lone + R"(:1},"callback":1,"error":2})", "as a key"},
        {"{\"cmd\":\"os_name\",\"x\":\"\xff\",\"callback\":1,\"error\":2}", "not UTF-8"},
        {R"({"cmd":"os_name","x":"\q","callback":1,"error":2})", "an unknown escape"},
        {R"({"cmd":"os_name","callback":1,"error":2,"x":[1,})", "cut short"},
    };
    for (const Case& c : cases) {
        auto sink = std::make_shared<CollectingSink>();
        // The full parse fails, yet the ids can still be read, so dispatch succeeds and the
        // failure goes to the page.
        ASSERT_TRUE(app.dispatcher.dispatch_command(c.message, sink).ok()) << c.why;
        const Reply reply = sink->wait_for(1).at(0).reply;
        EXPECT_FALSE(reply.ok) << c.why;
        // The error id is read correctly wherever the bad string stands, even before the ids or as
        // the command's name.
        EXPECT_EQ(reply.error, 2u) << c.why;
        EXPECT_TRUE(reply.json.starts_with(R"("page message is not JSON: )")) << reply.json;
    }
    // The reply words it as the JSON library does, less the library's error code and the
    // text it last read; the library's own wording and positions are its to change.
    std::string library_text;
    try {
        // Parses the first case with the library itself to capture the what() text it gives for
        // the same input.
        [[maybe_unused]] const Json parsed = Json::parse(cases[0].message);
    } catch (const Json::parse_error& error) {
        library_text = error.what();
    }
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(app.dispatcher.dispatch_command(cases[0].message, sink).ok());
    const auto reply = Json::parse(sink->wait_for(1).at(0).reply.json).get<std::string>();
    const std::string prefix = "page message is not JSON: ";
    ASSERT_TRUE(reply.starts_with(prefix)) << reply;
    const std::string account = reply.substr(prefix.size());
    // The bounds "] " and "; last read: " show that the reply holds exactly the library text
    // between its bracketed code and its read-back part.
    EXPECT_NE(library_text.find("] " + account + "; last read: "), std::string::npos)
        << account << " in " << library_text;
    EXPECT_EQ(app.body_calls, 0);
}

// A task holds the game while a command that runs now asks for it: the now
// command waits on its caller's thread until the task's body has ended and
// sees what the task wrote; both replies arrive.
TEST(Dispatcher, NowCommandWaitsForTheStateATaskHolds) {
    AppState states;
    TaskRuntime tasks;
    CommandTable table = command_table();
    std::promise<void> task_holds_game;
    // The task's iteration 0 writes 1, so a reply of 1 shows the now command read the game after
    // the task was done.
    int iterations_done = 0;  // written and read only under the game's lock
    table.bind<Result<void>(Game, Pool, uint32_t)>(
        "game_solve_step", [&](Game game, Pool pool, uint32_t iteration) {
            auto g = game.lock();
            auto p = pool.lock();
            // Signalled only once both locks are held, so the next dispatch is certain to meet a
            // locked game.
            task_holds_game.set_value();
            // Keeps the game locked long enough that a now command not waiting for it would read
            // 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            iterations_done = static_cast<int>(iteration) + 1;
            return Result<void>();
        });
    // Replaced with a body that only locks the game and reports iterations_done, so its reply
    // shows what it saw.
    table.bind<Result<uint64_t>(Game)>("game_possible_cards", [&](Game game) {
        auto g = game.lock();
        return Result<uint64_t>(static_cast<uint64_t>(iterations_done));
    });
    Dispatcher dispatcher(states, tasks, std::move(table));

    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(
        dispatcher
            .dispatch_command(
                R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":0})", sink)
            .ok());
    // Blocks the test thread until the task holds the game, before the now command is sent.
    task_holds_game.get_future().wait();
    ASSERT_TRUE(
        dispatcher.dispatch_command(R"({"cmd":"game_possible_cards","callback":3,"error":4})", sink)
            .ok());
    // The now command has replied before dispatch returned; the task replies too.
    auto replies = sink->wait_for(2);
    ASSERT_EQ(replies.size(), 2u);
    // Replies may arrive in either order, so each is identified by its cmd field rather than its
    // position.
    for (const auto& r : replies) {
        EXPECT_TRUE(r.reply.ok);
        if (r.reply.cmd == "game_possible_cards") {
            EXPECT_EQ(r.reply.json, "1");  // the task's iteration had finished
            EXPECT_EQ(r.thread, std::this_thread::get_id());
        } else {
            EXPECT_EQ(r.reply.json, "null");
            // A task reply always comes from a runtime thread, never from the test thread.
            EXPECT_NE(r.thread, std::this_thread::get_id());
        }
    }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// `set_num_threads` sent while a solve step (a task) holds the pool returns only
// after the step, and the pool is then the new one.
TEST(Dispatcher, SetNumThreadsWaitsForASolveStepHoldingThePool) {
    AppState states;
    TaskRuntime tasks;
    CommandTable table = command_table();
    std::promise<void> step_holds_pool;
    // Atomic because the task thread writes it and the test thread reads it.
    std::atomic<bool> step_over{false};
    table.bind<Result<void>(Game, Pool, uint32_t)>(
        "game_solve_step", [&](Game game, Pool pool, uint32_t) {
            auto g = game.lock();
            auto p = pool.lock();
            step_holds_pool.set_value();
            // Runs a job on the pool's own workers while the step still holds the pool's lock.
            p->workers().run([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            // Set after the workers' job, so true means the step's body had reached its end.
            step_over = true;
            return Result<void>();
        });
    Dispatcher dispatcher(states, tasks, std::move(table));
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(
        dispatcher
            .dispatch_command(
                R"({"cmd":"game_solve_step","callback":1,"error":2,"currentIteration":0})", sink)
            .ok());
    // Ensures the step holds the pool before set_num_threads is sent.
    step_holds_pool.get_future().wait();
    ASSERT_TRUE(dispatcher
                    .dispatch_command(
                        R"({"cmd":"set_num_threads","callback":3,"error":4,"numThreads":3})", sink)
                    .ok());
    // Checked right after dispatch returns: true shows that set_num_threads waited for the step to
    // let go of the pool.
    EXPECT_TRUE(step_over.load());
    // The pool now has the requested 3 threads; the replacement happened only after the step was
    // done with the old pool.
    EXPECT_EQ(states.get<SolverPool>().lock()->num_threads(), 3u);
    // Both replies are ok; the wait covers the step's reply, which comes from a runtime thread.
    for (const auto& r : sink->wait_for(2)) EXPECT_TRUE(r.reply.ok) << r.reply.json;
}

}  // namespace
}  // namespace varnel
