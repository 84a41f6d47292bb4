// The process entry of the desktop application.

#include "src/online/deep_link.hpp"
#include "src/shell/app.hpp"
#include "src/startup/app_main.hpp"

int main(int argc, char** argv) {
    // A sign-in link's token leaves the command line, which other users can
    // read, before anything else happens.
    const std::vector<std::string> args = varnel::take_command_line_args(argc, argv);
    varnel::app_main([&] { varnel::build_and_run_app(args); });
}
