// SPDX-License-Identifier: MIT
#include "FileLock.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "srec/FileError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

[[noreturn]] void cannotLock(const std::string& path, const std::string& reason) {
    throw srec::FileError("Cannot lock file " + path + ": " + reason);
}

}  // namespace

#ifdef _WIN32

namespace {

std::string systemMessage(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

}  // namespace

FileLock::FileLock(const std::string& path) {
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        cannotLock(path, systemMessage(GetLastError()));
    }
    // The first byte's range, whether or not the file holds one: every holder locks the same range.
    OVERLAPPED start{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        cannotLock(path, systemMessage(error));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED start{};
    UnlockFileEx(file, 0, 1, 0, &start);
    CloseHandle(file);
}

#else

// flock, not fcntl's record locks: a flock lock belongs to the open file, so two objects of one
// process exclude each other as two processes do, and closing another descriptor of the same file
// does not drop it.
FileLock::FileLock(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
        cannotLock(path, std::generic_category().message(errno));
    }
    int locked = 0;
    do {
        locked = flock(file, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(file);
        cannotLock(path, std::generic_category().message(error));
    }
    handle_ = file;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file gives the lock up.
    ::close(static_cast<int>(handle_));
}

#endif

}  // namespace cli
