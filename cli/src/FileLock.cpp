// SPDX-License-Identifier: MIT
#include "FileLock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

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

// How often a wait for a lock looks again. The systems offer no wait for a lock that a stop request
// can end, so the wait asks at this pace; the lock is held only while a number is taken.
constexpr std::chrono::milliseconds kLookAgain{50};

[[noreturn]] void cannotLock(const std::string& path, const std::error_code& reason) {
    throw srec::FileError("Cannot lock file " + path + ": " + reason.message());
}

enum class Attempt { Locked, HeldByAnother };

}  // namespace

#ifdef _WIN32

namespace {

// The first byte's range, whether or not the file holds one: every holder of a lock file locks the same
// range.
constexpr std::uint64_t kLockFileRange = 0;
// For a file that others read while it is locked: Windows' locks keep others from the locked bytes.
constexpr std::uint64_t kOpenFileRange = 0x7FFF'FFFF'FFFF'FFFEull;

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

std::intptr_t openLockFile(const std::string& path) {
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        cannotLock(path, lastError());
    }
    return reinterpret_cast<std::intptr_t>(file);
}

void closeFile(std::intptr_t handle) {
    // Given up at once: the system gives up the locks of a closed handle only when it gets to it.
    OVERLAPPED range{};
    UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, 1, 0, &range);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

Attempt tryLock(std::intptr_t handle, std::uint64_t at, const std::string& path) {
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(at);
    range.OffsetHigh = static_cast<DWORD>(at >> 32);
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &range)) {
        return Attempt::Locked;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return Attempt::HeldByAnother;
    }
    cannotLock(path, {static_cast<int>(error), std::system_category()});
}

Attempt tryLockFile(std::intptr_t handle, const std::string& path) {
    return tryLock(handle, kLockFileRange, path);
}

}  // namespace

bool lockOpenFile(std::intptr_t handle, const std::string& path) {
    return tryLock(handle, kOpenFileRange, path) == Attempt::Locked;
}

#else

namespace {

std::intptr_t openLockFile(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
        cannotLock(path, {errno, std::generic_category()});
    }
    return file;
}

void closeFile(std::intptr_t handle) {
    // Closing the only descriptor of the open file gives the lock up.
    ::close(static_cast<int>(handle));
}

// flock, not fcntl's record locks: a flock lock belongs to the open file, so two objects of one process
// exclude each other as two processes do, and closing another descriptor of the same file does not drop
// it.
Attempt tryLockFile(std::intptr_t handle, const std::string& path) {
    int locked = 0;
    do {
        locked = flock(static_cast<int>(handle), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        return Attempt::Locked;
    }
    if (errno == EWOULDBLOCK) {
        return Attempt::HeldByAnother;
    }
    cannotLock(path, {errno, std::generic_category()});
}

}  // namespace

bool lockOpenFile(std::intptr_t handle, const std::string& path) {
    return tryLockFile(handle, path) == Attempt::Locked;
}

#endif

std::optional<FileLock> FileLock::take(const std::string& path, const LockWait& wait) {
    FileLock lock(openLockFile(path));
    bool said = false;
    std::mutex asleep;
    std::condition_variable_any wake;
    while (tryLockFile(lock.handle_, path) == Attempt::HeldByAnother) {
        if (!said && wait.onWaiting) {
            wait.onWaiting();
        }
        said = true;
        std::unique_lock sleeping(asleep);
        if (wake.wait_for(sleeping, wait.stop, kLookAgain, [] { return false; }) ||
            wait.stop.stop_requested()) {
            return std::nullopt;
        }
    }
    return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock::~FileLock() {
    if (handle_ != -1) {
        closeFile(handle_);
    }
}

}  // namespace cli
