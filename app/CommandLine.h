// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the command line asks the program to do.
struct CommandLineRequest {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Refuse };
    Action action = Action::OpenWindow;
    // For Refuse: what is wrong, in one line.
    std::string problem;
};

// Reads the arguments after the program's name. The program takes no arguments besides --help and
// --version; anything else is refused rather than ignored, so that a mistyped option is noticed.
CommandLineRequest parseCommandLine(const std::vector<std::string_view>& arguments);

// The text of --help, which starts with the usage line.
std::string helpText(std::string_view programName);

// The one line that names the usage, printed after a refused command line.
std::string usageLine(std::string_view programName);

}  // namespace app
