// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "CommandWords.h"

namespace cli {

// The command line as the user gave it.
struct Options {
    std::string command;  // "list", "info", "read", "write", "verify", "erase", "doctor", "station", "line"
                          // or "driver"
    bool json = false;
    bool quiet = false;
    std::string simulator;
    std::vector<std::string> boards;
    bool all = false;
    std::string sectors;
    std::string outputPath;
    std::string file;
    std::string base;
    bool noVerify = false;
    bool dryRun = false;
    bool force = false;
    // station
    std::string count;  // as given; empty: until stopped
    bool includeAttached = false;
    std::string serial;
    std::string serialFile;
    std::string logPath;  // also line sync's LOG
    std::string line;     // station --line, and the URL of line's commands
    std::string stationName;
    // line
    std::string lineAction;  // "init", "sync" or "report"
    std::string first;       // as given; empty: 1
    std::string last;        // as given; empty: the largest
    std::string since;       // as given; empty: every board
    // The command line word by word, for the commands that advice prints.
    CommandWords words;
    // driver (Windows)
    std::string driverAction;  // "install" or "uninstall"
    std::vector<std::string> driverIds;
};

// A command line that names things this program cannot take.
struct UsageError {
    std::string message;
};

// Parses the arguments (the program's name first). Nothing when the parse itself ends the program with
// --help or --version, written to out; exitCode then holds the program's status. Throws UsageError for a
// command line that does not parse.
std::optional<Options> parseCommandLine(std::span<const char* const> arguments, std::ostream& out,
                                        int& exitCode);

// Whether the arguments ask for JSON lines, also when they do not parse: a usage error then ends with a
// summary event, as every run in JSON does.
bool asksForJson(std::span<const char* const> arguments);

}  // namespace cli
