// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace clitest {

// A program run as a process of its own (POSIX), its standard output and error going to files, so that
// it never waits for a reader; the test reads them while it runs. A process still running when the
// object goes is killed.
class ChildProcess {
  public:
    // Starts the program (a path) with these arguments after its name, in this process's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& outPath, const std::string& errPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until the standard output written so far satisfies the condition; false after `limit`.
    bool waitForOutput(const std::function<bool(const std::string&)>& condition,
                       std::chrono::seconds limit) const;
    void signal(int number) const;
    // Waits for the end: the exit status, or 128 + the signal that ended the process.
    int wait();

    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace clitest
