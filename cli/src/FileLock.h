// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace cli {

// How to wait for a lock that another holder has: said once as the wait begins, and ended by a stop
// request.
struct LockWait {
    std::stop_token stop;
    std::function<void()> onWaiting;
};

// An exclusive lock on a file, held while the object lives, against every other holder of a lock on the
// same file: other processes, and other objects of this process (flock on POSIX, LockFileEx on
// Windows; the system gives the lock up when the process ends, however it ends).
class FileLock {
  public:
    // Locks the file, which is made empty when it does not exist, and stays. While another holder has
    // the lock it waits: wait.onWaiting is called once, and a stop request ends the wait (nothing then).
    // Throws srec::FileError when the file cannot be opened or locked.
    static std::optional<FileLock> take(const std::string& path, const LockWait& wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_;
};

// Locks a file that the caller has open, for as long as it stays open, against every other holder of
// a lock on it, without waiting: false when another has it. Where the system's locks keep others from
// reading or writing the locked bytes (Windows), the lock lies beyond any byte the file will hold.
// Throws srec::FileError, naming `path`, when the system refuses the lock.
bool lockOpenFile(std::intptr_t handle, const std::string& path);

}  // namespace cli
