// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "srec/files/InputFile.h"

namespace srec::files {

namespace {

// handle_ holds the descriptor widened to intptr_t, a type that can also carry a Windows HANDLE;
// this narrows it back for the POSIX calls.
int descriptorOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

InputFile::InputFile(const std::string& fileName) : handle_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    // A failed open leaves handle_ negative, so the destructor closes nothing. A failed fstat
    // keeps the descriptor for the destructor to close, but isOpen_ stays false. errno comes from
    // whichever call failed.
    if (handle_ < 0 || ::fstat(descriptorOf(handle_), &status) != 0) {
        error_.assign(errno, std::generic_category());
        return;
    }
    isOpen_ = true;
    if (S_ISDIR(status.st_mode)) {
        kind_ = Kind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        kind_ = Kind::RegularFile;
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
}

InputFile::~InputFile() {
    if (handle_ >= 0) {
        ::close(descriptorOf(handle_));
    }
}

std::optional<std::size_t> InputFile::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(descriptorOf(handle_), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // A read interrupted by a signal before any data came is retried. Any other failure is
        // kept in error_.
        if (errno != EINTR) {
            error_.assign(errno, std::generic_category());
            return std::nullopt;
        }
    }
}

}  // namespace srec::files
