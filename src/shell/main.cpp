// The process entry of the desktop application.

#include "src/base/app_main.hpp"
#include "src/shell/app.hpp"

int main(int argc, char** argv) {
    varnel::app_main([&] { varnel::build_and_run_app(argc, argv); });
}
