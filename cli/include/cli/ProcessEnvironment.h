// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The few things of the running process that POSIX and Windows offer through different calls.
namespace cli {

// Whether standard error is a terminal on which the progress lines can be drawn (they move the cursor
// with escape sequences). A Windows console is asked to interpret those first; one that cannot does
// not count as a terminal.
bool standardErrorIsTerminal();

// The program's arguments as UTF-8, its name first, as the rest of the program takes file names. Windows
// hands main() its arguments in the ANSI code page, which cannot hold every name; there they are read
// from the UTF-16 command line instead.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Makes a write that the system refuses fail with an error that the program reports, instead of a signal
// that kills it halfway through a board's work: a pipe whose reader went away (SIGPIPE; the write fails
// with EPIPE) and a file beyond the size limit (SIGXFSZ; EFBIG). Nothing to do on Windows, which has
// neither signal.
void ignoreSignalsOfFailedWrites();

// Sets a variable of this process's environment, as getenv in the program and its libraries reads it.
void setEnvironmentVariable(const char* name, const std::string& value);

// While it lives, the console shows the program's UTF-8 output as UTF-8 (file names among it): on
// Windows it switches the console's output code page, and gives the console back the one it had, which
// would otherwise outlast the program. Nothing to do elsewhere.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    unsigned int previousCodePage_ = 0;
};

}  // namespace cli
