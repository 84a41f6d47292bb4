/*
 * Runs a newline-separated script of page messages through run_command_script, using a dispatcher
 * built on the real command table, and checks each reply line it writes. The script mixes commands
 * that run at once, a task command whose argument fails, a line that is not JSON, an unknown name
 * and a lone surrogate. The seven non-blank lines give seven replies in script order, and the
 * returned count is 7. The test then checks that set_num_threads changed the solver pool held in
 * the shared AppState.
 */
#include "src/dispatch/command_driver.hpp"

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "src/commands/command_table.hpp"

namespace varnel {
namespace {

// Splits on '\n' with getline, so the script's trailing newline adds no empty last element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CommandDriver, AnswersAScriptLineByLine) {
    AppState states;
    TaskRuntime tasks;
    Dispatcher dispatcher(states, tasks, command_table());
    std::istringstream script(
        R"({"cmd":"os_name","callback":1,"error":2})"
        "\n\n"
        R"({"cmd":"set_num_threads","callback":3,"error":4,"numThreads":2})"
        "\n"
        R"({"cmd":"memory","callback":5,"error":6})"
        "\n"
        R"({"cmd":"game_solve_step","callback":7,"error":8,"currentIteration":-1})"
        "\n"
        "not a message\n"
        R"({"cmd":"no_such","callback":9,"error":10})"
        "\n"
        R"({"cmd":"os_name","x":"\ud800","callback":11,"error":12})"
        "\n");
    std::ostringstream out;
    // The blank line gets no reply; each of the other seven lines gets exactly one.
    EXPECT_EQ(run_command_script(dispatcher, script, out), 7u);

    std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 7u) << out.str();
    EXPECT_EQ(lines[0], R"(@reply callback 1 "linux")");
    EXPECT_EQ(lines[1], "@reply callback 3 null");
    // Memory figures vary from run to run, so only their shape is checked: two non-negative
    // integers.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(@reply callback 5 \[[0-9]+,[0-9]+\])")))
        << lines[2];
    // The task's reply is awaited before the next line is read.
    EXPECT_EQ(lines[3], R"(@reply error 8 "invalid value: integer `-1`, expected u32")");
    // This line has no readable ids, so its reply names no callback or error id.
    EXPECT_EQ(lines[4], R"(@reply none "page message is not a JSON object")");
    EXPECT_EQ(lines[5], R"(@reply error 10 "command no_such not found")");
    // A lone surrogate, which the parser refuses, still gets its error reply.
    EXPECT_TRUE(lines[6].starts_with(R"(@reply error 12 "page message is not JSON: )")) << lines[6];
    // The pool in AppState now has the two threads that the set_num_threads line asked for.
    EXPECT_EQ(states.get<SolverPool>().lock()->num_threads(), 2u);
}

}  // namespace
}  // namespace varnel
