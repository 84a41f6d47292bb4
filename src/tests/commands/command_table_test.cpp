#include "src/dispatch/command_manifest.hpp"

#include <set>

#include <gtest/gtest.h>

#include "src/commands/command_table.hpp"
#include "src/tests/commands/command_harness.hpp"

namespace varnel {
namespace {

// The manifest is what the page's wrappers are checked against; the page's
// contract fixes its size and which commands run as tasks: the long solver
// operations, the telemetry senders and the coach, every command that waits on
// a remote service, and, in order, every command on the sign-in state.
TEST(CommandManifest, ListsEveryCommandOnceWithItsStatesArgumentsAndRunMode) {
    const OrderedJson manifest = command_manifest(command_table());
    const std::set<std::string> state_keys = {"rangeState", "treeState",      "bunchingState",
                                              "gameState",  "poolState",      "trainerState",
                                              "nodeState",  "trainerSetting", "authState"};
    std::set<std::string> names;
    std::set<std::string> tasks;
    std::set<std::string> serial;
    for (const OrderedJson& row : manifest) {
        names.insert(row["name"].get<std::string>());
        if (row["run"] == "task") tasks.insert(row["name"].get<std::string>());
        if (row["run"] == "serial") serial.insert(row["name"].get<std::string>());
        for (const OrderedJson& key : row["states"]) {
            EXPECT_TRUE(state_keys.contains(key.get<std::string>())) << row.dump();
        }
        for (const OrderedJson& key : row["args"]) {
            EXPECT_FALSE(state_keys.contains(key.get<std::string>())) << row.dump();
        }
    }
    EXPECT_EQ(manifest.size(), 74u);
    EXPECT_EQ(names.size(), 74u);
    const std::set<std::string> expected_tasks = {
        "bunching_progress", "game_init", "game_allocate_memory", "game_set_bunching",
        "game_solve_step", "game_exploitability", "game_finalize", "get_spot_explanation",
        "log_event", "log_event_with_metadata", "test_backend_error", "log_history",
        // They wait on the network.
        "load_trainer_hand", "log_session_data", "check_version_update"};
    EXPECT_EQ(tasks, expected_tasks);
    // They read or change the sign-in state, in the order the page sent them.
    const std::set<std::string> expected_serial = {
        "handle_auth_callback", "sign_out", "check_auth_status", "get_user_info", "get_jwt_claims"};
    EXPECT_EQ(serial, expected_serial);
    // The two records spread their keys.
    for (const OrderedJson& row : manifest) {
        if (row["name"] == "tree_new") EXPECT_EQ(row["args"].size(), 28u);
        if (row["name"] == "game_init") EXPECT_EQ(row["args"].size(), 30u);
    }
}

// A value of the kind named by the reader's error text for a null.
Json value_of_kind(const std::string& refusal) {
    if (refusal.ends_with("a string")) return "";
    if (refusal.ends_with("a boolean")) return false;
    if (refusal.ends_with("a sequence")) return Json::array();
    return 0;  // every number type
}

// The manifest's argument keys are the ones the dispatcher reads, in the order
// it reads them: each message lacks the next key and is refused naming it.
// The last key is never sent, so no body runs.
TEST(CommandManifest, ArgumentKeysAreReadInTheManifestsOrder) {
    CommandHarness app;
    for (const OrderedJson& row : command_manifest(command_table())) {
        const std::string name = row["name"];
        Json args = Json::object();
        for (const OrderedJson& key : row["args"]) {
            Answer missing = app.call(name, args);
            ASSERT_EQ(missing.value,
                      "command " + name + " missing required key " + key.get<std::string>())
                << "manifest: " << row.dump();
            args[key.get<std::string>()] = nullptr;
            args[key.get<std::string>()] = value_of_kind(app.call(name, args).value);
        }
    }
}

TEST(CommandTable, BindingAnotherSignatureIsAFaultOfTheTable) {
    CommandTable table = command_table();
    EXPECT_DEATH(table.bind<std::string(uint64_t)>("os_name", [](uint64_t) { return ""; }),
                 "another signature for os_name");
    EXPECT_DEATH(table.bind<std::string()>("no_such_command", [] { return ""; }),
                 "no command no_such_command");
}

}  // namespace
}  // namespace varnel
