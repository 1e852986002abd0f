// SPDX-License-Identifier: MIT
#include "cli/ProcessEnvironment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// CommandLineToArgvW, after windows.h.
#include <shellapi.h>

#include <memory>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace cli {

#ifdef _WIN32

bool standardErrorIsTerminal() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) &&
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

namespace {

std::string utf8Of(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    converted.pop_back();  // the terminator that the conversion wrote
    return converted;
}

struct LocalMemoryDeleter {
    void operator()(wchar_t** memory) const { LocalFree(memory); }
};

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    std::unique_ptr<wchar_t*, LocalMemoryDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        return {argv, argv + argc};  // out of memory: the code page's arguments are better than none
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8Of(wide.get()[i]));
    }
    return arguments;
}

void ignoreSignalsOfFailedWrites() {}

void setEnvironmentVariable(const char* name, const std::string& value) {
    // The C library's copy of the environment, which getenv reads (SetEnvironmentVariable alone would
    // not change it); the program and its DLLs share one C library.
    _putenv_s(name, value.c_str());
}

Utf8Console::Utf8Console() : previousCodePage_(GetConsoleOutputCP()) {
    // 0 without a console (output to a file or a pipe): then there is nothing to switch.
    if (previousCodePage_ != 0) {
        SetConsoleOutputCP(CP_UTF8);
    }
}

Utf8Console::~Utf8Console() {
    if (previousCodePage_ != 0) {
        SetConsoleOutputCP(previousCodePage_);
    }
}

#else

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void ignoreSignalsOfFailedWrites() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void setEnvironmentVariable(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

#endif

}  // namespace cli
