// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

// The process environment as POSIX defines it, read to build the child's.
extern char** environ;

namespace cliprogram {
namespace {

// The signals whose handling a test process may have changed, and that the program must get as a shell
// would start it.
constexpr int kDefaultSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// The text before the first '='; a text without '=' is its own name.
std::string nameOf(const std::string& variable) {
    return variable.substr(0, variable.find('='));
}

// This process's environment with the start's variables in place of those of the same name.
std::vector<std::string> environmentFor(const ChildStart& start) {
    // Each inherited variable that a given one names is dropped; the given ones are appended
    // after, in their order.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool replaced = false;
        for (const std::string& given : start.environment) {
            replaced = replaced || nameOf(given) == nameOf(variable);
        }
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), start.environment.begin(), start.environment.end());
    return variables;
}

// The pointers point into texts, which must outlive them and not be resized; the closing null
// pointer is what execve needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const ChildStart& start, int output, int error, char** argv, char** envp) {
    // The file is opened without O_CREAT, so it must exist; it takes the place of the output pipe.
    if (start.outputFile) {
        output = ::open(start.outputFile->c_str(), O_WRONLY);
    }
    // dup2 gives the copies no close-on-exec flag, so standard output and error stay open across
    // execve while the O_CLOEXEC pipe ends close; 126 marks a failed setup, 127 a failed exec.
    if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    if (!start.workingFolder.empty() && ::chdir(start.workingFolder.c_str()) != 0) {
        ::_exit(126);
    }
    if (start.fileSizeLimit) {
        // Soft and hard limits are both set, so the program cannot raise its own.
        const rlimit limit{*start.fileSizeLimit, *start.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(126);
        }
    }
    for (int signal : kDefaultSignals) {
        ::signal(signal, SIG_DFL);
    }
    // The blocked signal mask is inherited across fork and execve, so it is emptied too.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ChildStart& start) {
    int output[2];
    int error[2];
    // O_CLOEXEC keeps the pipe ends from leaking into this or any other program that is started.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Everything the child needs is built before fork, so the child only reads it.
    std::vector<std::string> arguments = start.arguments;
    std::vector<std::string> environment = environmentFor(start);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    pid_ = ::fork();
    if (pid_ == 0) {
        becomeProgram(start, output[1], error[1], argv.data(), envp.data());
    }
    ::close(output[1]);
    ::close(error[1]);
    output_.descriptor = output[0];
    error_.descriptor = error[0];
    // A throwing constructor runs no destructor, so the read ends are closed here.
    if (pid_ < 0) {
        close(output_);
        close(error_);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
}

ChildProcess::~ChildProcess() {
    // A child never waited for is killed and reaped, so it outlives neither the object nor leaves
    // a zombie.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    close(output_);
    close(error_);
}

// End of file or a read error closes the stream and returns false; complete lines move to lines
// without their '\n', and a rest stays in partial.
bool ChildProcess::readSome(Stream& stream) {
    char buffer[4096];
    ssize_t count = 0;
    do {
        count = ::read(stream.descriptor, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        close(stream);
        return false;
    }
    stream.partial.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end = stream.partial.find('\n'); end != std::string::npos;
         end = stream.partial.find('\n')) {
        stream.lines.push_back(stream.partial.substr(0, end));
        stream.partial.erase(0, end + 1);
    }
    return true;
}

std::optional<std::string> ChildProcess::waitForLine(Stream& stream,
                                                     const std::function<bool(const std::string&)>& wanted) {
    // Starts at 0, so lines read earlier, for example by wait, can match too; the first match is
    // returned, and nullopt once the stream is closed.
    std::size_t checked = 0;
    for (;;) {
        for (; checked < stream.lines.size(); ++checked) {
            if (wanted(stream.lines[checked])) {
                return stream.lines[checked];
            }
        }
        if (stream.descriptor < 0 || !readSome(stream)) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> ChildProcess::waitForOutputLine(
    const std::function<bool(const std::string&)>& wanted) {
    return waitForLine(output_, wanted);
}

std::optional<std::string> ChildProcess::waitForErrorLine(
    const std::function<bool(const std::string&)>& wanted) {
    return waitForLine(error_, wanted);
}

// With no reader left, a further write by the program to standard output raises SIGPIPE, which it
// gets with default handling.
void ChildProcess::closeOutput() {
    close(output_);
}

void ChildProcess::signal(int signal) {
    ::kill(pid_, signal);
}

int ChildProcess::wait() {
    // Both pipes are drained until each has reached end of file, so a child filling one pipe
    // cannot block before waitpid.
    while (output_.descriptor >= 0 || error_.descriptor >= 0) {
        pollfd streams[2] = {{output_.descriptor, POLLIN, 0}, {error_.descriptor, POLLIN, 0}};
        if (::poll(streams, 2, -1) < 0) {
            continue;  // EINTR
        }
        for (int at = 0; at < 2; ++at) {
            // poll ignores an entry whose fd is negative, and a closed stream is skipped here as
            // well.
            if (streams[at].fd >= 0 && streams[at].revents != 0) {
                readSome(at == 0 ? output_ : error_);
            }
        }
    }
    // The status is kept, so a second wait returns the same value without a second waitpid.
    if (!status_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
    }
    return *status_;
}

std::string ChildProcess::errorText() const {
    std::string text;
    for (const std::string& line : error_.lines) {
        text += line + '\n';
    }
    // Lines are joined again with '\n', followed by any text that had no line end.
    return text + error_.partial;
}

void ChildProcess::close(Stream& stream) {
    if (stream.descriptor >= 0) {
        ::close(stream.descriptor);
        // Set to -1 so that closing twice does nothing.
        stream.descriptor = -1;
    }
}

// Exit code 2 gives "exited with 2"; a kill by a signal names its number and text.
std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ")";
    }
    return "wait status " + std::to_string(status);
}

bool exitedWith(int status, int code) {
    // False for a child killed by a signal, whatever code is asked for.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace cliprogram
