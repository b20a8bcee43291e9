// wardmk2: creates the security table set (see setup_program.h and setup_arguments.h).
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "setup/setup_arguments.h"
#include "setup/setup_program.h"

// Reads the command line into either options or an exit status; a status ends the program before
// runSetup is reached, otherwise the result of runSetup becomes the exit status.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto options = warden::setup::readSetupArguments(arguments, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&options)) {
        return *status;
    }
    return warden::setup::runSetup(std::get<warden::setup::SetupOptions>(options), std::cout,
                                   std::cerr);
}
