// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The few things of the running process that POSIX and Windows offer through different calls.
namespace cli {

// Whether standard error is a terminal on which the progress lines can be drawn (they move the cursor
// with escape sequences). A Windows console is asked to interpret those first; one that cannot does
// not count as a terminal.
bool standardErrorIsTerminal();

// Sets a variable of this process's environment, as getenv in the program and its libraries reads it.
void setEnvironmentVariable(const char* name, const std::string& value);

}  // namespace cli
