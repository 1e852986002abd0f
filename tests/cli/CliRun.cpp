// SPDX-License-Identifier: MIT
#include "CliRun.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/Program.h"

namespace clitest {

// Splits standard output at each newline and parses every line without exceptions. A line that is
// not JSON parses to a discarded value, which fails the expectation but is still kept, so the list
// holds one entry per line.
std::vector<Json> CliRun::events() const {
    std::vector<Json> events;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        Json event = Json::parse(line, nullptr, false);
        EXPECT_TRUE(event.is_object() && event.contains("event")) << "not a JSON event: " << line;
        events.push_back(event);
    }
    return events;
}

std::vector<Json> CliRun::events(const std::string& kind) const {
    std::vector<Json> found;
    for (const Json& event : events()) {
        // value() gives the empty default when an event has no "event" key, so such a line never
        // matches a kind.
        if (event.value("event", "") == kind) {
            found.push_back(event);
        }
    }
    return found;
}

Json CliRun::resultOf(const std::string& board) const {
    std::vector<Json> found;
    for (const Json& result : events("result")) {
        if (result["board"] == board) {
            found.push_back(result);
        }
    }
    EXPECT_EQ(found.size(), 1u) << "results of board " << board << " in:\n" << out;
    // With no match the caller gets a null Json; with several it gets the first, after the
    // expectation has already failed.
    return found.empty() ? Json() : found.front();
}

CliRun runCli(const std::vector<std::string>& arguments, std::ostream& out) {
    // argv[0] is the program name, as a shell passes it. The c_str pointers stay valid because
    // arguments outlives runProgram.
    std::vector<const char*> argv{"vondrel-cli"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream err;
    cli::ProgramEnvironment environment{platform::steadyClock(), false};
    CliRun run;
    run.exitCode = cli::runProgram(argv, out, err, environment);
    run.err = err.str();
    return run;
}

CliRun runCli(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    // The other overload writes into this stream and leaves run.out empty, so the text is copied
    // in only here.
    CliRun run = runCli(arguments, out);
    run.out = out.str();
    return run;
}

}  // namespace clitest
