// varnel-cmd: runs page messages from standard input through the application's
// dispatcher, without a window; see command_driver.hpp for the line format.
// With --no-wait it sends each message without waiting for the reply before;
// with --manifest it prints the command table instead (command_manifest.hpp).

#include <iostream>
#include <string_view>

#include "src/commands/command_table.hpp"
#include "src/dispatch/command_driver.hpp"
#include "src/dispatch/command_manifest.hpp"
#include "src/startup/app_main.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--manifest") {
        varnel::print_command_manifest(varnel::command_table(), std::cout);
        return 0;
    }
    const bool without_waiting = argc == 2 && std::string_view(argv[1]) == "--no-wait";
    varnel::app_main([without_waiting] {
        static varnel::AppState states;
        varnel::TaskRuntime tasks;
        varnel::Dispatcher dispatcher(states, tasks, varnel::command_table());
        varnel::run_command_script(
            dispatcher, std::cin, std::cout,
            without_waiting ? varnel::Feeding::kWithoutWaiting : varnel::Feeding::kAwaitEachReply);
    });
}
