// The command table: every command the page can call, with the states and
// arguments its body takes, in the order they are read, and how it runs.
//
// Binding a body is a change to its one row: put the function after the key
// list, and make the row's signature the function's type. For example
//     command<Text()>("os_name", kNow, {}),
// becomes, once `os_name` exists (declared in a header included here),
//     command<Text()>("os_name", kNow, {}, os_name),
// A body's parameters are its states (`Managed<T>&`, keyed by the state's key)
// then its arguments (keyed by the page's argument key) in the row's order;
// `tree_new` and `game_init` take their record, keyed by its type name. What a
// body may return, and how it reaches the page, is in command.hpp.
//
// A command that waits on a remote service runs as a task: the main thread
// also paints the window, and must never wait on the network. The commands on
// the sign-in state (`authState`) run as serial tasks, in the order the page
// sent them, since each may change what the next one reads.

#include "src/commands/command_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/commands/bunching_commands.hpp"
#include "src/commands/chance_reports.hpp"
#include "src/commands/coach_request.hpp"
#include "src/commands/deep_link_commands.hpp"
#include "src/commands/game_queries.hpp"
#include "src/commands/game_results.hpp"
#include "src/commands/game_setup.hpp"
#include "src/commands/range.hpp"
#include "src/commands/sign_in_commands.hpp"
#include "src/commands/solve_commands.hpp"
#include "src/commands/spot_analysis.hpp"
#include "src/commands/system_commands.hpp"
#include "src/commands/trainer_loading.hpp"
#include "src/commands/trainer_settings.hpp"
#include "src/commands/trainer_steps.hpp"
#include "src/commands/tree.hpp"
#include "src/online/session_counters.hpp"
#include "src/online/telemetry.hpp"
#include "src/online/version_checker.hpp"
#include "src/state/solver_pool.hpp"

namespace varnel {

namespace {

using Ranges = Managed<RangeManager>&;
using Tree = Managed<ActionTree>&;
using Bunching = Managed<std::optional<BunchingData>>&;
using Game = Managed<PostFlopGame>&;
using Pool = Managed<SolverPool>&;
using Hand = Managed<trainer::TrainerHand>&;
using TrainerNode = Managed<trainer::Node>&;
using Settings = Managed<TrainerSetting>&;
using Auth = Managed<AuthManager>&;

using Text = std::string;
using Texts = std::vector<std::string>;
using MaybeText = std::optional<std::string>;  // null or a text; both resolve
using Bytes = std::vector<uint8_t>;
using U64s = std::vector<uint64_t>;
using I32s = std::vector<int32_t>;
using Floats = std::vector<float>;
using Record = OrderedJson;      // a record its body writes itself
using Later = Deferred<Record>;  // a record, or an error, at once or later

// kNow marks rows whose body runs at once on the calling main thread. These are the range and tree
// edits, the shell and pool calls, the game queries, and the account calls that take no sign-in
// state. The main thread also paints the window, so a kNow body holds it for its whole run.
// game_get_chance_reports, for example, stays kNow even though it plays a line and reads both
// players' hands for each dealable card, up to 52 of them, under the game lock.
constexpr RunMode kNow = RunMode::kNow;
// kTask moves a body off the main thread. The rows use it for the telemetry and version calls,
// get_spot_explanation and load_trainer_hand. They also use it for the solver work on the game or
// the pool: game_init, game_allocate_memory, game_set_bunching, game_solve_step,
// game_exploitability, game_finalize and bunching_progress. bunching_init and bunching_clear stay
// kNow, so only the stepping of the bunching data and its transfer to the game leave the main
// thread.
constexpr RunMode kTask = RunMode::kTask;
// kSerial is taken by exactly five rows, the account rows that pass authState:
// handle_auth_callback, sign_out, check_auth_status, get_user_info and get_jwt_claims.
// get_spot_explanation also takes authState but runs as a plain kTask, and its body only copies
// the token under that lock. The account rows that take no state (open_clerk_signin,
// get_raw_jwt_payload, poll_auth_token, get_auth_callback_url, get_auth_server_error) run kNow.
constexpr RunMode kSerial = RunMode::kSerial;

}  // namespace

// Builds the table afresh on each call, one row per command, from command<Signature>(name, mode,
// keys, body). The key list has one entry per parameter of Signature, counting states and
// arguments alike. range_update, for example, names rangeState, player, row, col and weight for
// its Ranges, uint64_t, uint8_t, uint8_t and float. Return types are Result<T> where a body can
// fail, plain T where it cannot (os_name, memory, poll_auth_token), MaybeText for a null-or-text
// answer, and Later for the account bodies that answer with a record at once or later.
CommandTable command_table() {
    // Each signature gives the type the page's value is read into. The range rows take the slot as
    // uint64_t, game_solve_step takes currentIteration as uint32_t, and append arrives as
    // AppendIndices. The rows also share state across groups. Range edits change what
    // bunching_init and game_init read from rangeState. game_set_bunching refuses tables built
    // from fold ranges other than those slots 2 to 5 hold now. So after those slots are edited,
    // the page has to run bunching_init and its bunching_progress steps again before it can set
    // bunching on the game.
    return CommandTable({
        // Shell and pool.
        command<Text()>("os_name", kNow, {}, os_name),
        command<U64s()>("memory", kNow, {}, memory),
        command<Result<void>(Pool, uint64_t)>("set_num_threads", kNow, {"poolState", "numThreads"},
                                              set_num_threads),

        // Ranges: the slot `player` is 0..5.
        command<Result<double>(Ranges, uint64_t)>("range_num_combos", kNow,
                                                  {"rangeState", "player"}, range_num_combos),
        command<Result<void>(Ranges, uint64_t)>("range_clear", kNow, {"rangeState", "player"},
                                                range_clear),
        command<Result<void>(Ranges, uint64_t)>("range_invert", kNow, {"rangeState", "player"},
                                                range_invert),
        command<Result<void>(Ranges, uint64_t, uint8_t, uint8_t, float)>(
            "range_update", kNow, {"rangeState", "player", "row", "col", "weight"}, range_update),
        command<Result<MaybeText>(Ranges, uint64_t, Text)>(
            "range_from_string", kNow, {"rangeState", "player", "str"}, range_from_string),
        command<Result<Text>(Ranges, uint64_t)>("range_to_string", kNow, {"rangeState", "player"},
                                                range_to_string),
        command<Result<Floats>(Ranges, uint64_t)>("range_get_weights", kNow,
                                                  {"rangeState", "player"}, range_get_weights),
        command<Result<Floats>(Ranges, uint64_t)>("range_raw_data", kNow, {"rangeState", "player"},
                                                  range_raw_data),

        // Action tree.
        command<Result<bool>(Tree, TreeCommandArgs)>("tree_new", kNow,
                                                     {"treeState", "TreeCommandArgs"}, tree_new),
        command<Result<Text>(Tree)>("tree_added_lines", kNow, {"treeState"}, tree_added_lines),
        command<Result<Text>(Tree)>("tree_removed_lines", kNow, {"treeState"}, tree_removed_lines),
        command<Result<Text>(Tree)>("tree_invalid_terminals", kNow, {"treeState"},
                                    tree_invalid_terminals),
        command<Result<Texts>(Tree)>("tree_actions", kNow, {"treeState"}, tree_actions),
        command<Result<bool>(Tree)>("tree_is_terminal_node", kNow, {"treeState"},
                                    tree_is_terminal_node),
        command<Result<bool>(Tree)>("tree_is_chance_node", kNow, {"treeState"},
                                    tree_is_chance_node),
        command<Result<void>(Tree)>("tree_back_to_root", kNow, {"treeState"}, tree_back_to_root),
        command<Result<void>(Tree, Texts)>("tree_apply_history", kNow, {"treeState", "line"},
                                           tree_apply_history),
        command<Result<int32_t>(Tree, Text)>("tree_play", kNow, {"treeState", "action"}, tree_play),
        command<Result<I32s>(Tree)>("tree_total_bet_amount", kNow, {"treeState"},
                                    tree_total_bet_amount),
        command<Result<void>(Tree, int32_t, bool)>(
            "tree_add_bet_action", kNow, {"treeState", "amount", "isRaise"}, tree_add_bet_action),
        command<Result<void>(Tree)>("tree_remove_current_node", kNow, {"treeState"},
                                    tree_remove_current_node),
        command<Result<void>(Tree, Text)>("tree_delete_added_line", kNow, {"treeState", "line"},
                                          tree_delete_added_line),
        command<Result<void>(Tree, Text)>("tree_delete_removed_line", kNow, {"treeState", "line"},
                                          tree_delete_removed_line),

        // Bunching effect.
        command<Result<MaybeText>(Ranges, Bunching, Bytes)>(
            "bunching_init", kNow, {"rangeState", "bunchingState", "board"}, bunching_init),
        command<void(Bunching)>("bunching_clear", kNow, {"bunchingState"}, bunching_clear),
        command<Result<Bytes>(Bunching, Pool)>("bunching_progress", kTask,
                                               {"bunchingState", "poolState"}, bunching_progress),

        // Game (solver).
        command<Result<MaybeText>(Ranges, Game, GameInitArgs)>(
            "game_init", kTask, {"rangeState", "gameState", "GameInitArgs"}, game_init),
        command<Result<std::vector<std::vector<uint16_t>>>(Game)>(
            "game_private_cards", kNow, {"gameState"}, game_private_cards),
        command<Result<U64s>(Game)>("game_memory_usage", kNow, {"gameState"}, game_memory_usage),
        command<Result<uint64_t>(Game)>("game_memory_usage_bunching", kNow, {"gameState"},
                                        game_memory_usage_bunching),
        command<Result<void>(Game, bool)>("game_allocate_memory", kTask,
                                          {"gameState", "enableCompression"}, game_allocate_memory),
        command<Result<MaybeText>(Ranges, Bunching, Game)>(
            "game_set_bunching", kTask, {"rangeState", "bunchingState", "gameState"},
            game_set_bunching),
        command<Result<void>(Game, Pool, uint32_t)>("game_solve_step", kTask,
                                                    {"gameState", "poolState", "currentIteration"},
                                                    game_solve_step),
        command<Result<float>(Game, Pool)>("game_exploitability", kTask, {"gameState", "poolState"},
                                           game_exploitability),
        command<Result<void>(Game, Pool)>("game_finalize", kTask, {"gameState", "poolState"},
                                          game_finalize),
        command<Result<void>(Game, U64s)>("game_apply_history", kNow, {"gameState", "history"},
                                          game_apply_history),
        command<Result<I32s>(Game, AppendIndices)>("game_total_bet_amount", kNow,
                                                   {"gameState", "append"}, game_total_bet_amount),
        command<Result<Texts>(Game, AppendIndices)>("game_actions_after", kNow,
                                                    {"gameState", "append"}, game_actions_after),
        command<Result<uint64_t>(Game)>("game_possible_cards", kNow, {"gameState"},
                                        game_possible_cards),
        command<Result<Record>(Game)>("game_get_results", kNow, {"gameState"}, game_get_results),
        command<Result<Record>(Game, AppendIndices, uint64_t)>(
            "game_get_chance_reports", kNow, {"gameState", "append", "numActions"},
            game_get_chance_reports),

        // Trainer and coach.
        command<Result<void>(Hand, TrainerNode)>(
            "load_test_trainer_hand", kNow, {"trainerState", "nodeState"}, load_test_trainer_hand),
        command<Result<Text>(Hand, TrainerNode, Settings)>(
            "load_trainer_hand", kTask, {"trainerState", "nodeState", "trainerSetting"},
            [](Hand hand, TrainerNode node, Settings settings) {
                // The lambda takes the row's three states as its parameters and forwards them
                // unchanged to load_trainer_hand, so the bound callable has exactly the row's
                // signature, Result<Text>(Hand, TrainerNode, Settings). The telemetry, version and
                // deep-link rows below wrap their bodies the same way, each lambda taking its
                // texts by value as the row's signature gives them and passing them straight on.
                return load_trainer_hand(hand, node, settings);
            }),
        command<Result<void>(Hand, TrainerNode)>("restart_hand", kNow,
                                                 {"trainerState", "nodeState"}, restart_hand),
        command<Result<void>(Settings, Text, Text, Text, Text, bool)>(
            "set_trainer_settings", kNow,
            {"trainerSetting", "gameType", "numPlayers", "stackSize", "startFrom",
             "villainAlwaysRaise"},
            set_trainer_settings),
        command<Result<Record>(Settings)>("get_trainer_settings", kNow, {"trainerSetting"},
                                          get_trainer_settings),
        command<Result<Record>(Hand)>("get_hand_info", kNow, {"trainerState"}, get_hand_info),
        command<Result<Record>(Hand)>("get_trainer_ranges", kNow, {"trainerState"},
                                      get_trainer_ranges),
        command<Result<Record>(TrainerNode)>("process_node", kNow, {"nodeState"}, process_node),
        command<Result<void>(TrainerNode, uint64_t)>("process_action", kNow,
                                                     {"nodeState", "actionIndex"}, process_action),
        command<Result<Text>(Text, Text, Text, Text, Text, Hand, Settings)>(
            "build_coach_prompt", kNow,
            {"handHistory", "userAction", "solverStrategy", "heroRangeBreakdown",
             "villainRangeBreakdown", "trainerState", "trainerSetting"},
            build_coach_prompt),
        command<Result<Texts>(Text, Text, Text, Text, Text, Hand, Settings, Auth)>(
            "get_spot_explanation", kTask,
            {"handHistory", "userAction", "solverStrategy", "heroRangeBreakdown",
             "villainRangeBreakdown", "trainerState", "trainerSetting", "authState"},
            [](Text history, Text action, Text strategy, Text hero, Text villain, Hand hand,
               Settings settings, Auth auth) {
                // get_spot_explanation declares a ninth parameter, a CoachConfig defaulting to {},
                // so its function type does not match this row's eight-parameter signature. The
                // lambda has the row's parameters and calls the body with that default config. The
                // five texts arrive by value and are moved on, because the body takes them by
                // value and moves them into its coach texts. Hand, settings and auth are passed as
                // the references the row supplies. The body locks settings and then the hand for
                // the analysis, and later auth alone for the token.
                return get_spot_explanation(std::move(history), std::move(action),
                                            std::move(strategy), std::move(hero),
                                            std::move(villain), hand, settings, auth);
            }),

        // Telemetry, reports and version.
        command<Result<void>(Text)>("log_session_data", kTask, {"increment"},
                                    [](Text increment) { return log_session_data(increment); }),
        command<Result<void>(Text)>("print_to_console", kNow, {"message"}, print_to_console),
        command<Result<void>(Text)>("log_event", kTask, {"eventType"},
                                    [](Text type) { return log_event(type); }),
        command<Result<void>(Text, Text)>(
            "log_event_with_metadata", kTask, {"eventType", "metadata"},
            [](Text type, Text metadata) { return log_event_with_metadata(type, metadata); }),
        command<Result<void>()>("test_backend_error", kTask, {},
                                [] { return test_backend_error(); }),
        command<Result<void>(Text, Text)>(
            "log_history", kTask, {"userEmail", "handJson"},
            [](Text email, Text hand) { return log_history(email, hand); }),
        command<Result<Record>()>("check_version_update", kTask, {},
                                  [] { return check_version_update(); }),

        // Account.
        command<Result<void>()>("open_clerk_signin", kNow, {}, open_clerk_signin),
        command<Later(Text, Auth)>("handle_auth_callback", kSerial, {"token", "authState"},
                                   handle_auth_callback),
        command<Result<void>(Auth)>("sign_out", kSerial, {"authState"}, sign_out),
        command<Later(Auth)>("check_auth_status", kSerial, {"authState"}, check_auth_status),
        command<Later(Auth)>("get_user_info", kSerial, {"authState"}, get_user_info),
        command<Later(Auth)>("get_jwt_claims", kSerial, {"authState"}, get_jwt_claims),
        command<Result<Text>(Text)>("get_raw_jwt_payload", kNow, {"token"}, get_raw_jwt_payload),
        command<MaybeText()>("poll_auth_token", kNow, {}, poll_auth_token),
        command<Text()>("get_auth_callback_url", kNow, {}, get_auth_callback_url),
        command<MaybeText()>("get_auth_server_error", kNow, {}, get_auth_server_error),
        command<Result<Text>()>("check_deep_link_file", kNow, {},
                                [] { return check_deep_link_file(); }),
        command<Texts()>("get_cli_args", kNow, {}, get_cli_args),
    });
}

}  // namespace varnel
