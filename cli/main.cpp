// SPDX-License-Identifier: MIT
// vondrel-cli: the command-line program.
#include <iostream>

#include "cli/ProcessEnvironment.h"
#include "cli/Program.h"

int main(int argc, char** argv) {
    cli::ProgramEnvironment environment{platform::steadyClock(), cli::standardErrorIsTerminal()};
    return cli::runProgram({argv, static_cast<std::size_t>(argc)}, std::cout, std::cerr, environment);
}
