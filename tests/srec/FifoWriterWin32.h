// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace srec::test {

// A named pipe that a writer thread fills with `contents` once a reader opens it, and then holds open
// until release() (or the end of the object), so that a reader sees no end of file until then. Windows
// keeps named pipes in a namespace of their own: path() is the name the reader opens, not `path`. A
// reader that stops early makes the remaining writes fail instead of blocking the thread.
class FifoWriter {
  public:
    FifoWriter(const std::string& path, std::string contents) : path_(uniquePipeName(path)) {
        pipe_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 64 * 1024, 64 * 1024, 0, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot create the named pipe " + path_);
        }
        writer_ = std::thread([this, contents = std::move(contents), released = released_.get_future()] {
            const bool connected = ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            std::string_view rest = contents;
            while (connected && !rest.empty()) {
                DWORD written = 0;
                const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 64 * 1024));
                if (!WriteFile(pipe_, rest.data(), piece, &written, nullptr) || written == 0) {
                    break;
                }
                rest.remove_prefix(written);
            }
            released.wait();
            CloseHandle(pipe_);
        });
    }

    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    ~FifoWriter() {
        release();
        // A writer still waiting for a reader in ConnectNamedPipe is let through by a reader that comes
        // and goes at once; its writes then fail for want of a reader.
        HANDLE unblock = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (unblock != INVALID_HANDLE_VALUE) {
            CloseHandle(unblock);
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
    static std::string uniquePipeName(const std::string& path) {
        std::random_device randomBits;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x-", randomBits());
        // The file's name last, so that its extension still tells the format.
        const std::size_t separator = path.find_last_of("\\/");
        return "\\\\.\\pipe\\vondrel-test-" + std::string(suffix) +
               path.substr(separator == std::string::npos ? 0 : separator + 1);
    }

    std::string path_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::promise<void> released_;
    bool releasedOnce_ = false;
    std::thread writer_;
};

}  // namespace srec::test
