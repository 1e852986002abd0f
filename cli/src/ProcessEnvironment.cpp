// SPDX-License-Identifier: MIT
#include "cli/ProcessEnvironment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {

#ifdef _WIN32

bool standardErrorIsTerminal() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) &&
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void setEnvironmentVariable(const char* name, const std::string& value) {
    // The C library's copy of the environment, which getenv reads (SetEnvironmentVariable alone would
    // not change it); the program and its DLLs share one C library.
    _putenv_s(name, value.c_str());
}

#else

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void setEnvironmentVariable(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

#endif

}  // namespace cli
