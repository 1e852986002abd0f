// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace srec::test {

// A named pipe that a writer thread fills with `contents` once a reader opens it, and then holds open
// until release() (or the end of the object), so that a reader sees no end of file until then. A
// reader that stops early makes the remaining writes fail instead of blocking the thread.
class FifoWriter {
  public:
    FifoWriter(std::string path, std::string contents)
        : FifoWriter(std::move(path), std::vector<std::string>{std::move(contents)}) {}

    // Writes the pieces one after another, each once the reader has taken all of the one before: a read
    // then begins where a piece begins. (A piece of at most 64 KB that finds the pipe empty lands in it
    // whole, so the reader's next read can take all of it at once.)
    FifoWriter(std::string path, std::vector<std::string> pieces) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot create the FIFO " + path_);
        }
        writer_ = std::thread([this, pieces = std::move(pieces), released = released_.get_future()] {
            // SIGPIPE blocked for this thread only: a reader that closed early ends the write with EPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            for (const std::string& piece : pieces) {
                if (descriptor < 0 || !readerTookAll(descriptor) || !writeAll(descriptor, piece)) {
                    break;
                }
            }
            released.wait();
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        });
    }

    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    ~FifoWriter() {
        release();
        // A writer still waiting for a reader in open() is let through by a reader that comes and goes
        // at once; its writes then fail for want of a reader.
        const int unblock = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) {
            ::close(unblock);
        }
        writer_.join();
    }

    const std::string& path() const { return path_; }

    // Closes the writing end once everything is written: the reader then sees the end of the file.
    void release() {
        if (!releasedOnce_) {
            releasedOnce_ = true;
            released_.set_value();
        }
    }

  private:
    static bool writeAll(int descriptor, std::string_view rest) {
        while (!rest.empty()) {
            const ssize_t written = ::write(descriptor, rest.data(), rest.size());
            if (written <= 0) {
                return false;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // Waits until nothing written is left unread in the pipe. False when the reader has gone.
    static bool readerTookAll(int descriptor) {
        for (;;) {
            int unread = 0;
            if (::ioctl(descriptor, FIONREAD, &unread) != 0) {
                return false;
            }
            if (unread == 0) {
                return true;
            }
            pollfd writeEnd{descriptor, POLLOUT, 0};
            if (::poll(&writeEnd, 1, 0) > 0 && (writeEnd.revents & POLLERR) != 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string path_;
    std::promise<void> released_;
    bool releasedOnce_ = false;
    std::thread writer_;
};

}  // namespace srec::test
