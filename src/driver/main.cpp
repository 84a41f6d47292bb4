// varnel-cmd: runs page messages from standard input through the application's
// dispatcher, without a window; see command_driver.hpp for the line format.

#include <iostream>

#include "src/base/app_main.hpp"
#include "src/dispatch/command_driver.hpp"

int main() {
    varnel::app_main([] {
        static varnel::AppState states;
        varnel::TaskRuntime tasks;
        varnel::Dispatcher dispatcher(states, tasks);
        varnel::run_command_script(dispatcher, std::cin, std::cout);
    });
}
