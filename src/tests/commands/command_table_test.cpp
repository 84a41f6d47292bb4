#include "src/dispatch/command.hpp"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Every command with its states and argument keys in reading order, and how it
// runs, as the page's contract lists them.
struct Row {
    const char* name;
    bool task;
    const char* keys;  // space-separated
};

const char* const kTreeKeys = "boardLen startingPot effectiveStack donkOption";
const char* const kSizeAndTail =
    "oopFlopBet oopFlopRaise oopTurnBet oopTurnRaise oopTurnDonk oopRiverBet oopRiverRaise "
    "oopRiverDonk ipFlopBet ipFlopRaise ipTurnBet ipTurnRaise ipRiverBet ipRiverRaise "
    "addAllinThreshold forceAllinThreshold mergingThreshold addedLines removedLines usingIcm "
    "payoutsIcm stacksIcm oopStackIcm ipStackIcm";
const char* const kCoach =
    "handHistory userAction solverStrategy heroRangeBreakdown villainRangeBreakdown";

std::vector<Row> expected_rows() {
    static const std::string tree_new = std::string("treeState ") + kTreeKeys + " " + kSizeAndTail;
    static const std::string game_init =
        std::string(
            "rangeState gameState board startingPot effectiveStack rakeRate rakeCap "
            "donkOption ") +
        kSizeAndTail;
    static const std::string coach = std::string(kCoach) + " trainerState trainerSetting";
    static const std::string explain = coach + " authState";
    return {
        {"os_name", false, ""},
        {"memory", false, ""},
        {"set_num_threads", false, "poolState numThreads"},
        {"range_num_combos", false, "rangeState player"},
        {"range_clear", false, "rangeState player"},
        {"range_invert", false, "rangeState player"},
        {"range_update", false, "rangeState player row col weight"},
        {"range_from_string", false, "rangeState player str"},
        {"range_to_string", false, "rangeState player"},
        {"range_get_weights", false, "rangeState player"},
        {"range_raw_data", false, "rangeState player"},
        {"tree_new", false, tree_new.c_str()},
        {"tree_added_lines", false, "treeState"},
        {"tree_removed_lines", false, "treeState"},
        {"tree_invalid_terminals", false, "treeState"},
        {"tree_actions", false, "treeState"},
        {"tree_is_terminal_node", false, "treeState"},
        {"tree_is_chance_node", false, "treeState"},
        {"tree_back_to_root", false, "treeState"},
        {"tree_apply_history", false, "treeState line"},
        {"tree_play", false, "treeState action"},
        {"tree_total_bet_amount", false, "treeState"},
        {"tree_add_bet_action", false, "treeState amount isRaise"},
        {"tree_remove_current_node", false, "treeState"},
        {"tree_delete_added_line", false, "treeState line"},
        {"tree_delete_removed_line", false, "treeState line"},
        {"bunching_init", false, "rangeState bunchingState board"},
        {"bunching_clear", false, "bunchingState"},
        {"bunching_progress", true, "bunchingState poolState"},
        {"game_init", true, game_init.c_str()},
        {"game_private_cards", false, "gameState"},
        {"game_memory_usage", false, "gameState"},
        {"game_memory_usage_bunching", false, "gameState"},
        {"game_allocate_memory", true, "gameState enableCompression"},
        {"game_set_bunching", true, "bunchingState gameState"},
        {"game_solve_step", true, "gameState poolState currentIteration"},
        {"game_exploitability", true, "gameState poolState"},
        {"game_finalize", true, "gameState poolState"},
        {"game_apply_history", false, "gameState history"},
        {"game_total_bet_amount", false, "gameState append"},
        {"game_actions_after", false, "gameState append"},
        {"game_possible_cards", false, "gameState"},
        {"game_get_results", false, "gameState"},
        {"game_get_chance_reports", false, "gameState append numActions"},
        {"load_test_trainer_hand", false, "trainerState nodeState"},
        {"load_trainer_hand", false, "trainerState nodeState trainerSetting"},
        {"restart_hand", false, "trainerState nodeState"},
        {"set_trainer_settings", false,
         "trainerSetting gameType numPlayers stackSize startFrom villainAlwaysRaise"},
        {"get_trainer_settings", false, "trainerSetting"},
        {"get_hand_info", false, "trainerState"},
        {"get_trainer_ranges", false, "trainerState"},
        {"process_node", false, "nodeState"},
        {"process_action", false, "nodeState actionIndex"},
        {"build_coach_prompt", false, coach.c_str()},
        {"get_spot_explanation", true, explain.c_str()},
        {"log_session_data", false, "increment"},
        {"print_to_console", false, "message"},
        {"log_event", true, "eventType"},
        {"log_event_with_metadata", true, "eventType metadata"},
        {"test_backend_error", true, ""},
        {"log_history", true, "userEmail handJson"},
        {"check_version_update", false, ""},
        {"open_clerk_signin", false, ""},
        {"handle_auth_callback", false, "token authState"},
        {"sign_out", false, "authState"},
        {"check_auth_status", false, "authState"},
        {"get_user_info", false, "authState"},
        {"get_jwt_claims", false, "authState"},
        {"get_raw_jwt_payload", false, "token"},
        {"poll_auth_token", false, ""},
        {"get_auth_callback_url", false, ""},
        {"check_deep_link_file", false, ""},
        {"get_cli_args", false, ""},
    };
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(CommandTable, ListsEveryCommandWithItsKeysAndRunMode) {
    CommandTable table = command_table();
    std::vector<Row> expected = expected_rows();
    EXPECT_EQ(table.rows().size(), 73u);
    ASSERT_EQ(expected.size(), 73u);
    for (const Row& row : expected) {
        const Command* found = table.find(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->run == RunMode::kTask, row.task) << row.name;
        std::vector<std::string> states, args;
        for (std::string& key : split(row.keys)) {
            const bool state = key.ends_with("State") || key == "trainerSetting";
            (state ? states : args).push_back(std::move(key));
        }
        EXPECT_EQ(found->states, states) << row.name;
        EXPECT_EQ(found->args, args) << row.name;
    }
    int tasks = 0;
    for (const Command& row : table.rows()) tasks += row.run == RunMode::kTask;
    EXPECT_EQ(tasks, 12);
}

TEST(CommandTable, RecordsSpreadTheirKeys) {
    CommandTable table = command_table();
    EXPECT_EQ(table.find("tree_new")->args.size(), 28u);
    EXPECT_EQ(table.find("game_init")->args.size(), 30u);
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
