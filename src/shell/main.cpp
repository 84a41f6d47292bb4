// The process entry of the desktop application.

#include "src/shell/app.hpp"
#include "src/startup/app_main.hpp"

int main(int argc, char** argv) {
    varnel::app_main([&] { varnel::build_and_run_app(argc, argv); });
}
