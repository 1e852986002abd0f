// SPDX-License-Identifier: MIT
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cliprogram {

// How to start a program.
struct ChildStart {
    std::vector<std::string> arguments;    // the program first
    std::vector<std::string> environment;  // "NAME=value", added to (or replacing in) this process's
    std::string workingFolder;             // empty: this process's
    // Standard output into this file instead of a pipe that the test reads ("/dev/full").
    std::optional<std::string> outputFile;
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
};

// A program run as a shell runs it: its own process with default signal handling, standard output and
// standard error read through pipes. The test waits for lines in them, not for times. A child still
// running when the object goes is killed.
class ChildProcess {
  public:
    explicit ChildProcess(const ChildStart& start);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output, or standard error, until a line (without its line end) satisfies `wanted`
    // and returns it; nothing when the output ends first.
    std::optional<std::string> waitForOutputLine(const std::function<bool(const std::string&)>& wanted);
    std::optional<std::string> waitForErrorLine(const std::function<bool(const std::string&)>& wanted);
    // Closes the test's end of the standard output pipe, as `| head` does when it has seen enough.
    void closeOutput();
    void signal(int signal);
    // Reads both outputs to their end and waits for the program to end; its wait status.
    int wait();

    // Every line of standard output read so far, and standard error.
    const std::vector<std::string>& outputLines() const { return output_.lines; }
    std::string errorText() const;

  private:
    struct Stream {
        int descriptor = -1;
        std::string partial;  // read after the last line end
        std::vector<std::string> lines;
    };
    // Reads what the stream has (blocking); false at its end.
    static bool readSome(Stream& stream);
    std::optional<std::string> waitForLine(Stream& stream,
                                           const std::function<bool(const std::string&)>& wanted);
    static void close(Stream& stream);

    pid_t pid_ = -1;
    std::optional<int> status_;
    Stream output_;
    Stream error_;
};

// The wait status as a test failure reads it: "exited with 3", "killed by signal 13".
std::string describeStatus(int status);

// Whether the wait status is that of a program that exited with this code.
bool exitedWith(int status, int code);

}  // namespace cliprogram
