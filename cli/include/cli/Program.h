// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <span>

#include "cli/StopSignals.h"
#include "platform/Clock.h"

namespace cli {

// What the program runs with besides its arguments: the clock it sleeps on, whether standard error is
// a terminal (progress lines are drawn only there), and the requests to stop (none in a test that runs
// the program in its own process).
struct ProgramEnvironment {
    platform::Clock& clock;
    bool errorIsTerminal = false;
    StopSignals* stopSignals = nullptr;
};

// vondrel-cli: parses the arguments (the program's name first), runs the command, writes to out and
// err, and returns the exit status (see ExitCode).
int runProgram(std::span<const char* const> arguments, std::ostream& out, std::ostream& err,
               const ProgramEnvironment& environment);

}  // namespace cli
