// The command scripts under examples/ still get the replies they show.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "command_driver.hpp"

namespace varnel {
namespace {

// Three parent_path steps from __FILE__: src/tests/example_scripts_test.cpp gives src/tests, then
// src, then the folder that holds examples/.
const std::filesystem::path kExamples =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExampleScripts, RangesAndTreeAnswerAsShown) {
    AppState states;
    TaskRuntime tasks;
    Dispatcher dispatcher(states, tasks);
    std::ifstream script(kExamples / "ranges_and_tree.jsonl");
    ASSERT_TRUE(script.good());
    std::ostringstream replies;
    // Runs each script line through a dispatcher built from only the states and the run time.
    run_command_script(dispatcher, script, replies);
    // The collected reply text must equal the expected file exactly, line ends included.
    EXPECT_EQ(replies.str(), read_file(kExamples / "ranges_and_tree.expected"));
}

}  // namespace
}  // namespace varnel
