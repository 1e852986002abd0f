// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace clitest {

using Json = nlohmann::json;

// One run of the program: its exit status and what it wrote.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Standard output as JSON lines; fails the test when a line is not one JSON object.
    std::vector<Json> events() const;
    // The events of one kind.
    std::vector<Json> events(const std::string& kind) const;
    // The one result event of a board; fails the test when there is not exactly one.
    Json resultOf(const std::string& board) const;
};

// Runs vondrel-cli in this process, on whichever transport the library runs on.
CliRun runCli(const std::vector<std::string>& arguments);
// The same with standard output going to `out` (the run's out stays empty): an output that fails.
CliRun runCli(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace clitest
