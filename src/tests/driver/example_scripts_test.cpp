// The command scripts under examples/ still get the replies they show.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "src/commands/command_table.hpp"
#include "src/dispatch/command_driver.hpp"

namespace varnel {
namespace {

// The examples folder comes from the VARNEL_EXAMPLES_DIR macro, not from where this source file
// lies.
const std::filesystem::path kExamples = VARNEL_EXAMPLES_DIR;

// Reads the whole file as one string; a file that cannot be opened records a failure and yields an
// empty string, so the comparison that uses it fails as well.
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
    Dispatcher dispatcher(states, tasks, command_table());
    std::ifstream script(kExamples / "ranges_and_tree.jsonl");
    ASSERT_TRUE(script.good());
    std::ostringstream replies;
    // Every message of the script goes through the dispatcher with the full command table, and all
    // reply lines are gathered into one string.
    run_command_script(dispatcher, script, replies);
    EXPECT_EQ(replies.str(), read_file(kExamples / "ranges_and_tree.expected"));
}

}  // namespace
}  // namespace varnel
