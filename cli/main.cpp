// SPDX-License-Identifier: MIT
// vondrel-cli: the command-line program.
#include <unistd.h>

#include <iostream>

#include "cli/Program.h"

int main(int argc, char** argv) {
    cli::ProgramEnvironment environment{platform::steadyClock(), isatty(STDERR_FILENO) == 1};
    return cli::runProgram({argv, static_cast<std::size_t>(argc)}, std::cout, std::cerr, environment);
}
