// SPDX-License-Identifier: MIT
// vondrel-cli: the command-line program.
#include <iostream>
#include <string>
#include <vector>

#include "cli/ProcessEnvironment.h"
#include "cli/Program.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv) {
    // Kept for the whole run: pointers only borrows each string's text, so arguments must outlive
    // runProgram.
    const std::vector<std::string> arguments = cli::utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    cli::ignoreSignalsOfFailedWrites();
    // Made before runProgram can start a thread, as StopSignals requires, and lent to the
    // environment by address until runProgram returns.
    cli::StopSignals signals;
    const cli::Utf8Console console;
    cli::ProgramEnvironment environment{platform::steadyClock(), cli::standardErrorIsTerminal(), &signals};
    return cli::runProgram(pointers, std::cout, std::cerr, environment);
}
