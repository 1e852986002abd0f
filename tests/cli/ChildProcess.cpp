// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/Files.h"

// The POSIX environment of this process, passed whole to the child.
extern char** environ;

namespace clitest {
namespace {

// How often a wait for output looks at the file again.
constexpr std::chrono::milliseconds kLookInterval{20};

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outPath, const std::string& errPath)
    : outPath_(outPath), errPath_(errPath) {
    // These strings own the characters argv points into, so they must live until posix_spawn has
    // run. The argument list ends with a null pointer.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 open on the files, truncated so that output from an
    // earlier run is not read as this one's.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns an error number instead of setting errno. Throwing from the constructor
    // means the destructor never runs for this object.
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

// The kill is followed by a wait that reaps the process. The check on pid_ skips both steps once
// wait() has set it to -1.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        signal(SIGKILL);
        wait();
    }
}

// The condition is tested before each pause of 20 ms, so output that is already there returns true
// at once. Once the limit has passed, false comes back without a further look.
bool ChildProcess::waitForOutput(const std::function<bool(const std::string&)>& condition,
                                 std::chrono::seconds limit) const {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!condition(out())) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    return true;
}

void ChildProcess::signal(int number) const {
    kill(pid_, number);
}

// SIGKILL (9), for example, gives 137. Setting pid_ to -1 keeps the destructor from waiting again.
int ChildProcess::wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ChildProcess::out() const {
    return support::readFile(outPath_);
}

std::string ChildProcess::err() const {
    return support::readFile(errPath_);
}

}  // namespace clitest
