// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>

namespace cli {

// What the program's exit status tells a script. The numbers are part of the program's interface:
// --help, the README and the manual page list them in one table, kExitCodeHelp's (a test holds the
// three to it).
enum class ExitCode {
    Done = 0,
    OperationFailed = 1,  // a request, an erase, programming or a read failed on a board
    Usage = 2,            // the command line is wrong
    FileError = 3,  // a file cannot be opened, read, parsed, created or written; the line's database is away
    BoardUnavailable = 4,  // no board, a selection that matches none or several, access denied, busy
    VerifyMismatch = 5,    // the flash differs from the file
};

// Several boards end with the highest of their codes.
inline ExitCode worse(ExitCode a, ExitCode b) {
    return std::max(a, b);
}

inline int exitStatus(ExitCode code) {
    return static_cast<int>(code);
}

// The text that --help shows under the options.
inline constexpr const char* kExitCodeHelp =
    "Exit codes (several boards: the highest code of any board):\n"
    "  0  done\n"
    "  1  an operation failed on a board, or a guard refused to write\n"
    "  2  usage error\n"
    "  3  file error (cannot open, read, parse, create or write; standard output too), or the\n"
    "     line's database cannot be reached\n"
    "  4  board not available (none, the selection matches none or several, access denied, busy)\n"
    "  5  verify found a difference\n"
    "  129, 130, 143  stopped by SIGHUP, SIGINT or SIGTERM (128 + the signal); not station,\n"
    "                 which a signal ends with the highest code of the boards it handled\n";

}  // namespace cli
