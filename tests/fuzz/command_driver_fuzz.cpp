// libFuzzer harness: any text as a script for the headless driver's loop, with
// a table of two plain commands that answer their text, one run now and one as
// a task.
//
// Checked: every message (a line that is not blank) gets exactly one reply
// line. Each line is also sent once more as the text of a string that stands
// before the reply ids of an otherwise sound message; whatever that string
// holds (a lone surrogate escape, bytes that are not UTF-8, control
// characters, a broken escape), the message gets its success or its error
// reply, never none.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "src/dispatch/command.hpp"
#include "src/dispatch/command_driver.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using varnel::Command;
using varnel::CommandTable;
using varnel::RunMode;

const varnel::Dispatcher& dispatcher() {
    static varnel::AppState states;
    static varnel::TaskRuntime tasks;
    const std::function<std::string(std::string)> echo = [](std::string text) { return text; };
    static const varnel::Dispatcher instance(
        states, tasks,
        CommandTable({varnel::command<std::string(std::string)>("echo", RunMode::kNow, {"text"},
                                                                  echo),
                      varnel::command<std::string(std::string)>("echo_later", RunMode::kTask,
                                                                  {"text"}, echo)}));
    return instance;
}

// The messages of a script, counted here rather than taken from the driver: the lines between
// newlines that hold anything but spaces, tabs and carriage returns.
size_t count_messages(std::string_view script) {
    size_t count = 0;
    bool blank = true;
    for (const char c : script) {
        if (c == '\n') {
            count += !blank;
            blank = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            blank = false;
        }
    }
    return count + !blank;
}

size_t count_lines_starting(const std::string& text, std::string_view prefix) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix);
    return count;
}

// `line` as the text of a string literal, kept from ending early: its quotes
// are dropped, and a final backslash that would escape the closing quote.
std::string as_string_contents(std::string line) {
    std::erase(line, '"');
    size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) line.pop_back();
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::istringstream in(script);
    std::ostringstream out;
    const size_t messages = count_messages(script);
    fuzz_check(varnel::run_command_script(dispatcher(), in, out) == messages,
               "a message miscounted by the driver");
    fuzz_check(count_lines_starting(out.str(), varnel::kReplyPrefix) == messages,
               "a message without exactly one reply line");

    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream message("{\"cmd\":\"echo\",\"text\":\"" + as_string_contents(line) +
                                   "\",\"callback\":7,\"error\":8}\n");
        std::ostringstream reply;
        varnel::run_command_script(dispatcher(), message, reply);
        fuzz_check(reply.str().starts_with("@reply callback 7 ") ||
                       reply.str().starts_with("@reply error 8 "),
                   "a message with readable ids that is not answered");
    }
    return 0;
}
