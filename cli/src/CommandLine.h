// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace cli {

// The command line as the user gave it.
struct Options {
    std::string command;  // "list", "info", "read", "write", "verify", "erase", "doctor" or "station"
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
    std::size_t count = 0;  // 0: until stopped
    bool includeAttached = false;
    std::string serial;
    std::string serialFile;
    std::string logPath;
};

// Parses the arguments (the program's name first). Nothing when the parse itself ends the program:
// --help, --version or a usage error, written to out or err; exitCode then holds the program's status.
std::optional<Options> parseCommandLine(std::span<const char* const> arguments, std::ostream& out,
                                        std::ostream& err, int& exitCode);

}  // namespace cli
